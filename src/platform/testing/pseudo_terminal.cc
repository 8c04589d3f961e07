/*
 * Opens a pseudo-terminal master and exchanges bytes over it with time-limited polls, since the
 * descriptor is non-blocking. master_ is -1 whenever nothing is open, which is what ok() tests.
 */
#include "platform/testing/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

namespace tornelle {

PseudoTerminal::PseudoTerminal() {
  int fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return;
  }
  char name[128];
  if (grantpt(fd) != 0 || unlockpt(fd) != 0 || ptsname_r(fd, name, sizeof name) != 0) {
    close(fd);
    return;
  }
  // Set only after every step worked, so a failure part-way leaves ok() false.
  master_ = fd;
  slave_path_ = name;
}

PseudoTerminal::~PseudoTerminal() { CloseMaster(); }

void PseudoTerminal::CloseMaster() {
  if (master_ >= 0) {
    close(master_);
  }
  master_ = -1;
}

bool PseudoTerminal::Send(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t wrote = write(master_, bytes.data() + done, bytes.size() - done);
    if (wrote > 0) {
      done += static_cast<size_t>(wrote);
    } else if (wrote < 0 && (errno == EAGAIN || errno == EINTR)) {
      // The buffer is full or a signal came: wait up to 100 ms for room, then retry from done.
      pollfd writable{master_, POLLOUT, 0};
      poll(&writable, 1, 100);
    } else {
      return false;
    }
  }
  return true;
}

std::string PseudoTerminal::Read(size_t count, std::chrono::milliseconds limit) {
  std::string got;
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
    pollfd readable{master_, POLLIN, 0};
    if (poll(&readable, 1, 20) <= 0) {
      continue;
    }
    char chunk[4096];
    // Never asks for more than is still missing, so later bytes stay for the next Read.
    ssize_t n = read(master_, chunk, std::min(sizeof chunk, count - got.size()));
    if (n > 0) {
      got.append(chunk, static_cast<size_t>(n));
    }
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
      break;
    }
  }
  return got;
}

}  // namespace tornelle
