/*
 * Builds text of a requested length from the marker line, full 80-byte lines and a shorter filler
 * line.
 */
#include "bench/text_file.h"

namespace tornelle::bench {

std::string TextFile(size_t size) {
  std::string text;
  text.reserve(size);
  text += kTextFileMarker;
  text += "\r\n";
  size_t line = 0;
  while (text.size() + 80 <= size) {
    for (int i = 0; i < 78; ++i) {
      text += static_cast<char>('!' + (line + i) % 94);
    }
    text += "\r\n";
    ++line;
  }
  if (text.size() + 2 <= size) {
    text.append(size - text.size() - 2, 'z');
    text += "\r\n";
  }
  return text;
}

const std::string& MegabyteFile() {
  static const std::string contents = TextFile(1 << 20);
  return contents;
}

}  // namespace tornelle::bench
