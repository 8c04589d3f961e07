#include "platform/linux/fd_stream.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tornelle {

ReadOutcome ReadAvailable(int fd, ReceiveBuffer* in) {
  uint8_t chunk[512];
  do {
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got > 0) {
      in->Append(chunk, static_cast<size_t>(got));
      continue;
    }
    if (got == 0) {
      return ReadOutcome::kEnded;
    }
    if (errno == EINTR) {
      continue;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      return ReadOutcome::kOpen;
    }
    return ReadOutcome::kEnded;  // EIO: a pseudo-terminal whose other side closed
  } while (!in->full());
  return ReadOutcome::kOpen;
}

bool FlushToFd(int fd, TransmitBuffer* out) {
  return out->Flush([fd](const uint8_t* data, size_t size) { return write(fd, data, size); });
}

namespace {

// write() with SIGPIPE held back: blocked for the call, and a SIGPIPE the
// call raised is taken off the pending set before the mask is restored.
ssize_t WriteWithoutSigpipe(int fd, const uint8_t* data, size_t size) {
  sigset_t pipe_only, old_mask, pending;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigpending(&pending);
  bool already_pending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old_mask);
  ssize_t wrote = write(fd, data, size);
  int saved_errno = errno;
  if (wrote < 0 && saved_errno == EPIPE && !already_pending) {
    timespec no_wait{0, 0};
    sigtimedwait(&pipe_only, nullptr, &no_wait);
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  errno = saved_errno;
  return wrote;
}

}  // namespace

bool FlushToPipe(int fd, TransmitBuffer* out) {
  return out->Flush(
      [fd](const uint8_t* data, size_t size) { return WriteWithoutSigpipe(fd, data, size); });
}

ssize_t WriteIfRoom(int fd, const uint8_t* data, size_t size) {
  pollfd writable{fd, POLLOUT, 0};
  int ready;
  do {
    ready = poll(&writable, 1, 0);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) {
    return -1;
  }
  if (ready == 0) {
    errno = EAGAIN;
    return -1;
  }
  if ((writable.revents & POLLOUT) == 0) {
    // POLLERR, POLLHUP or POLLNVAL alone: the write tells which error.
    size = std::min<size_t>(size, 1);
  }
  // A pipe that polls writable takes PIPE_BUF bytes without blocking.
  ssize_t wrote;
  do {
    wrote = WriteWithoutSigpipe(fd, data, std::min<size_t>(size, PIPE_BUF));
  } while (wrote < 0 && errno == EINTR);
  return wrote;
}

int SetNonBlocking(int fd, bool on) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) {
    return -1;
  }
  int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  if (wanted != flags && fcntl(fd, F_SETFL, wanted) < 0) {
    return -1;
  }
  return flags;
}

}  // namespace tornelle
