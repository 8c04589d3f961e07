/*
 * Reads and writes fields in place in one byte array, so bytes outside a written field keep their
 * loaded values. Offsets must leave room for the whole field.
 */
#include "run/exit_info.h"

#include <algorithm>

namespace tornelle {

void ExitInfoRecord::Load(std::string_view data) {
  // Shorter data replaces only the front of the image.
  std::copy_n(data.begin(), std::min(data.size(), kSize), bytes_.begin());
}

std::string ExitInfoRecord::Image() const { return std::string(bytes_.begin(), bytes_.end()); }

uint16_t ExitInfoRecord::Word(size_t offset) const {
  return static_cast<uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
}

void ExitInfoRecord::SetWord(size_t offset, uint16_t value) {
  bytes_[offset] = static_cast<uint8_t>(value & 0xFF);
  bytes_[offset + 1] = static_cast<uint8_t>(value >> 8);
}

std::string ExitInfoRecord::String(size_t offset, size_t capacity) const {
  // A length byte of 200 in a string[25] gives 25.
  size_t length = std::min<size_t>(bytes_[offset], capacity);
  return std::string(bytes_.begin() + offset + 1, bytes_.begin() + offset + 1 + length);
}

void ExitInfoRecord::SetString(size_t offset, size_t capacity, std::string_view text) {
  size_t length = std::min(text.size(), capacity);
  bytes_[offset] = static_cast<uint8_t>(length);
  // Blanks overwrite what a longer old text left behind.
  for (size_t i = 0; i < capacity; ++i) {
    bytes_[offset + 1 + i] = i < length ? static_cast<uint8_t>(text[i]) : ' ';
  }
}

}  // namespace tornelle
