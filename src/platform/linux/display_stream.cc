#include "platform/linux/display_stream.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/linux/fd_stream.h"
#include "platform/model/cp437.h"

namespace tornelle {
namespace {

// Enough to make a burst cheap, little enough to show up promptly.
constexpr size_t kGatherLimit = 16 * 1024;

// A regular file or /dev/null takes a write of any size at once: it needs
// neither a look with poll() first nor pieces the size of a pipe's.
bool TakesAnyWrite(int fd) {
  struct stat target, null;
  if (fstat(fd, &target) != 0) {
    return false;
  }
  return S_ISREG(target.st_mode) || (S_ISCHR(target.st_mode) && stat("/dev/null", &null) == 0 &&
                                     target.st_rdev == null.st_rdev);
}

// Pipe-sized writes for as long as the reader has room for them.
ssize_t WriteWhileThereIsRoom(int fd, const uint8_t* data, size_t size) {
  size_t written = 0;
  while (written < size) {
    const ssize_t wrote = WriteIfRoom(fd, data + written, size - written);
    if (wrote <= 0) {
      return written > 0 ? static_cast<ssize_t>(written) : wrote;
    }
    written += static_cast<size_t>(wrote);
  }
  return static_cast<ssize_t>(written);
}

}  // namespace

StreamDisplay::StreamDisplay(int fd, RealClock* clock)
    : fd_(fd), takes_any_write_(TakesAnyWrite(fd)) {
  registration_.emplace(clock, this);
}

void StreamDisplay::Stream(std::string_view bytes) {
  if (gone_ || bytes.empty()) {
    return;
  }
  // Plain ASCII is its own UTF-8 and goes out as it is.
  if (Cp437StreamIsAscii(bytes)) {
    Gather(bytes);
    return;
  }
  Gather(Cp437StreamToUtf8(bytes));
}

void StreamDisplay::StreamGlyphs(std::string_view bytes) {
  if (gone_ || bytes.empty()) {
    return;
  }
  Gather(Cp437GlyphsToUtf8(bytes));
}

void StreamDisplay::Gather(std::string_view bytes) {
  if (bytes.size() > backlog_.room()) {
    Flush();  // room for it, if the reader takes what waits
  }
  if (bytes.size() >= kGatherLimit && backlog_.empty() && !gone_) {
    // Large enough to go out as it is: what the reader takes is not copied.
    const ssize_t wrote = Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (wrote < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      gone_ = true;  // the reader is gone: nothing will reach it
      return;
    }
    bytes.remove_prefix(wrote > 0 ? static_cast<size_t>(wrote) : 0);
    if (bytes.empty()) {
      return;
    }
  }
  if (!backlog_.Put(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) {
    dropped_ = true;
  }
  if (backlog_.size() >= kGatherLimit) {
    Flush();
  }
}

ssize_t StreamDisplay::Write(const uint8_t* data, size_t size) {
  return takes_any_write_ ? ::write(fd_, data, size) : WriteWhileThereIsRoom(fd_, data, size);
}

void StreamDisplay::Flush() {
  const auto write = [this](const uint8_t* data, size_t size) { return Write(data, size); };
  while (!gone_) {
    if (!backlog_.Flush(write)) {
      gone_ = true;  // the reader is gone: nothing will reach it
      backlog_.Clear();
      return;
    }
    if (!backlog_.empty() || !dropped_ || told_) {
      return;
    }
    told_ = true;
    backlog_.Put(reinterpret_cast<const uint8_t*>(kDroppedNotice), sizeof kDroppedNotice - 1);
  }
}

int StreamDisplay::PollFd() const { return gone_ || backlog_.empty() ? -1 : fd_; }

short StreamDisplay::PollEvents() const { return POLLOUT; }

void StreamDisplay::OnPolled(short revents) {
  if (revents != 0) {
    Flush();
  }
}

}  // namespace tornelle
