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

std::optional<Key> TtyKeyboard::Peek() {
  TakeArrivedKeys();
  if (keys_.empty()) {
    return std::nullopt;
  }
  return keys_.front();
}

Key TtyKeyboard::Read() {
  TakeArrivedKeys();
  if (keys_.empty()) {
    return Key{};
  }
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

short TtyKeyboard::PollEvents() const { return POLLIN; }

void TtyKeyboard::OnPolled(short revents) {
  if (revents != 0) {
    TakeArrivedKeys();
  }
}

// Reads what the terminal holds without blocking and without changing the
// descriptor's flags (they are shared with the board).
void TtyKeyboard::TakeArrivedKeys() {
  while (!hung_up_) {
    pollfd watched{fd_, POLLIN, 0};
    const int ready = poll(&watched, 1, 0);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      return;
    }
    if ((watched.revents & POLLIN) == 0) {
      hung_up_ = true;  // POLLHUP, POLLERR or POLLNVAL alone
      return;
    }
    char chunk[256];
    const ssize_t got = read(fd_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return;
    }
    if (got <= 0) {
      hung_up_ = true;  // end of file or EIO: the terminal has gone
      return;
    }
    for (Key key : decoder_.Decode(std::string_view(chunk, static_cast<size_t>(got)))) {
      keys_.push_back(key);
    }
  }
}

}  // namespace tornelle
