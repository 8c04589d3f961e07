#include "config/flag_pattern.h"

#include "support/text.h"

namespace tornelle {
namespace {

constexpr int kFlagsPerSet = 8;
constexpr int16_t kBinary = 2;

}  // namespace

std::optional<uint8_t> ApplyFlagPattern(std::string pattern, uint8_t current) {
  // Reversed, the pattern's flag 1 comes last, where the lowest bit stands
  // in the base-2 digits of the current byte.
  ReverseText(pattern);
  std::string work(kFlagsPerSet, '0');
  FormatInteger(current, kBinary, work);

  std::string result;
  for (int i = 0; i < kFlagsPerSet && i < static_cast<int>(pattern.size()); ++i) {
    const char c = pattern[i];
    if (c == '-') {
      result += '0';
    } else if (c == 'X') {
      result += '1';
    } else if (c == 'N') {
      result += work[i];
    } else {
      result += c;  // "0" and "1" are the bit itself; anything else spoils the number
    }
  }

  uint16_t value = 0;
  if (ParseInteger(result, kBinary, value) != 0) {
    return std::nullopt;
  }
  return static_cast<uint8_t>(value);
}

}  // namespace tornelle
