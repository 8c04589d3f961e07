#include "platform/linux/display_stream.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

std::string StreamDisplay::DroppedNotice(size_t bytes) {
  return "\r\n[" + std::to_string(bytes) +
         " bytes of local output were dropped here: they came faster than they were read.]\r\n";
}

void StreamDisplay::Stream(std::string_view bytes) {
  if (gone_ || bytes.empty()) {
    return;
  }
  // Plain ASCII is its own UTF-8 and goes out as it is.
  if (Cp437StreamIsAscii(bytes)) {
    Gather(bytes);
  } else {
    Gather(Cp437StreamToUtf8(bytes));
  }
  if (suspended_) {
    Flush();
  }
}

void StreamDisplay::StreamGlyphs(std::string_view bytes) {
  if (gone_ || bytes.empty()) {
    return;
  }
  Gather(Cp437GlyphsToUtf8(bytes));
  if (suspended_) {
    Flush();
  }
}

void StreamDisplay::Suspend() {
  suspended_ = true;
  Flush();
}

void StreamDisplay::Gather(std::string_view bytes) {
  if (dropped_ > 0 || bytes.size() > backlog_.room()) {
    Flush();  // room for it, if the reader takes what waits
  }
  if (bytes.size() >= kGatherLimit && Idle() && !gone_) {
    // Large enough to go out as it is: what the reader takes is not copied.
    const ssize_t wrote = Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (wrote < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      GiveUp();
      return;
    }
    bytes.remove_prefix(wrote > 0 ? static_cast<size_t>(wrote) : 0);
    if (bytes.empty()) {
      return;
    }
  }
  // After a gap the stream goes on only once the notice can stand in it.
  if (dropped_ > 0 || !backlog_.Put(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) {
    dropped_ += bytes.size();
  }
  if (backlog_.size() >= kGatherLimit) {
    Flush();
  }
}

ssize_t StreamDisplay::Write(const uint8_t* data, size_t size) {
  return takes_any_write_ ? ::write(fd_, data, size) : WriteWhileThereIsRoom(fd_, data, size);
}

void StreamDisplay::GiveUp() {
  gone_ = true;  // the reader is gone: nothing will reach it
  backlog_.Clear();
  notice_.clear();
}

void StreamDisplay::Flush() {
  const auto write = [this](const uint8_t* data, size_t size) { return Write(data, size); };
  while (!gone_) {
    // A notice stands in the stream before what was gathered after its gap.
    while (notice_written_ < notice_.size()) {
      const ssize_t wrote =
          Write(reinterpret_cast<const uint8_t*>(notice_.data()) + notice_written_,
                notice_.size() - notice_written_);
      if (wrote < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        GiveUp();
        return;
      }
      if (wrote <= 0) {
        return;
      }
      notice_written_ += static_cast<size_t>(wrote);
    }
    if (!backlog_.Flush(write)) {
      GiveUp();
      return;
    }
    if (!backlog_.empty() || dropped_ == 0) {
      return;
    }
    notice_ = DroppedNotice(dropped_);
    notice_written_ = 0;
    dropped_ = 0;
  }
}

void StreamDisplay::Finish(std::chrono::milliseconds wait) {
  const bool taken = FlushUntil(std::chrono::steady_clock::now() + wait);
  if (gone_ || (Idle() && dropped_ == 0)) {
    return;
  }
  // What the reader has not taken by now is dropped.
  dropped_ += backlog_.size();
  backlog_.Clear();
  // A reader that stopped taking anything gets the notice if it fits now.
  FlushUntil(std::chrono::steady_clock::now() + (taken ? kFinalStall : std::chrono::seconds(0)));
}

bool StreamDisplay::FlushUntil(std::chrono::steady_clock::time_point until) {
  auto last_taken = std::chrono::steady_clock::now();
  size_t waiting = backlog();
  while (true) {
    Flush();
    if (gone_ || (Idle() && dropped_ == 0)) {
      return true;
    }
    const auto now = std::chrono::steady_clock::now();
    if (backlog() != waiting) {
      waiting = backlog();
      last_taken = now;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        std::min(until, last_taken + kFinalStall) - now);
    if (left.count() <= 0) {
      return now - last_taken < kFinalStall;
    }
    pollfd room{fd_, POLLOUT, 0};
    poll(&room, 1, static_cast<int>(left.count()));
  }
}

int StreamDisplay::PollFd() const { return gone_ || Idle() ? -1 : fd_; }

short StreamDisplay::PollEvents() const { return POLLOUT; }

void StreamDisplay::OnPolled(short revents) {
  if (revents != 0) {
    Flush();
  }
}

}  // namespace tornelle
