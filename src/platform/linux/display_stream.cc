#include "platform/linux/display_stream.h"

#include <errno.h>
#include <unistd.h>

#include <string>

#include "platform/model/cp437.h"

namespace tornelle {

namespace {

// Enough to make a burst cheap, little enough to show up promptly.
constexpr size_t kGatherLimit = 16 * 1024;

}  // namespace

void StreamDisplay::Stream(std::string_view bytes) {
  // Plain ASCII is its own UTF-8 and goes out as it is.
  if (Cp437StreamIsAscii(bytes)) {
    pending_.append(bytes);
  } else {
    pending_ += Cp437StreamToUtf8(bytes);
  }
  if (pending_.size() >= kGatherLimit) {
    Flush();
  }
}

void StreamDisplay::Flush() {
  size_t written = 0;
  while (written < pending_.size()) {
    const ssize_t n = write(fd_, pending_.data() + written, pending_.size() - written);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    written += static_cast<size_t>(n);
  }
  pending_.clear();
}

}  // namespace tornelle
