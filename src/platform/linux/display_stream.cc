#include "platform/linux/display_stream.h"

#include <poll.h>

#include <cerrno>
#include <string>

#include "platform/linux/fd_stream.h"
#include "platform/model/cp437.h"

namespace tornelle {
namespace {

// Enough to make a burst cheap, little enough to show up promptly.
constexpr size_t kGatherLimit = 16 * 1024;

}  // namespace

StreamDisplay::StreamDisplay(int fd, RealClock* clock) : fd_(fd) {
  registration_.emplace(clock, this);
}

void StreamDisplay::Stream(std::string_view bytes) {
  if (gone_ || bytes.empty()) {
    return;
  }
  // Plain ASCII is its own UTF-8 and goes out as it is.
  std::string converted;
  if (!Cp437StreamIsAscii(bytes)) {
    converted = Cp437StreamToUtf8(bytes);
    bytes = converted;
  }
  if (!backlog_.Put(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) {
    dropped_ = true;
  }
  if (backlog_.size() >= kGatherLimit) {
    Flush();
  }
}

void StreamDisplay::Flush() {
  const auto write = [this](const uint8_t* data, size_t size) {
    return WriteIfRoom(fd_, data, size);
  };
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
