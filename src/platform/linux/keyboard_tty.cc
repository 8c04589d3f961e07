#include "platform/linux/keyboard_tty.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace tornelle {

std::unique_ptr<TtyKeyboard> TtyKeyboard::Open(int fd) {
  std::unique_ptr<TerminalKeyMode> mode = TerminalKeyMode::Enter(fd);
  if (!mode) {
    return nullptr;
  }
  return std::unique_ptr<TtyKeyboard>(new TtyKeyboard(fd, std::move(mode)));
}

// Reads what the terminal holds without blocking and without changing the
// descriptor's flags (they are shared with the board).
void TtyKeyboard::TakeArrivedKeys() {
  while (!hung_up()) {
    pollfd watched{fd(), POLLIN, 0};
    const int ready = poll(&watched, 1, 0);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      return;
    }
    if ((watched.revents & POLLIN) == 0) {
      HangUp();  // POLLHUP, POLLERR or POLLNVAL alone
      return;
    }
    char chunk[256];
    const ssize_t got = read(fd(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return;
    }
    if (got <= 0) {
      HangUp();  // end of file or EIO: the terminal has gone
      return;
    }
    for (Key key : decoder_.Decode(std::string_view(chunk, static_cast<size_t>(got)))) {
      Arrived(key);
    }
  }
}

}  // namespace tornelle
