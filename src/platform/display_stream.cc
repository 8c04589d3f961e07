#include "platform/display_stream.h"

#include <errno.h>
#include <unistd.h>

#include <string>

#include "platform/cp437.h"

namespace tornelle {

void StreamDisplay::Stream(std::string_view bytes) {
  // Plain ASCII is its own UTF-8 and goes out as it is.
  std::string converted;
  std::string_view text = bytes;
  if (!Cp437StreamIsAscii(bytes)) {
    converted = Cp437StreamToUtf8(bytes);
    text = converted;
  }
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = write(fd_, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    written += static_cast<size_t>(n);
  }
}

}  // namespace tornelle
