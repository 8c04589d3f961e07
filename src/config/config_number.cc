/*
 * Reads a number from the front of a setting's text and turns it into the type of the setting.
 * ScanNumber finds where the number ends and converts that part; ConfigInteger and ConfigSeconds
 * narrow its result.
 */
#include "config/config_number.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace tornelle {
namespace {

constexpr std::string_view kBlanks = " \t";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Moves `i` past the digits from there on; true when there was one.
bool SkipDigits(std::string_view text, size_t& i) {
  const size_t start = i;
  while (i < text.size() && IsDigit(text[i])) {
    ++i;
  }
  return i > start;
}

}  // namespace

ScannedNumber ScanNumber(std::string_view value) {
  const size_t start = std::min(value.find_first_not_of(kBlanks), value.size());
  size_t end = start;
  if (end < value.size() && (value[end] == '-' || value[end] == '+')) {
    ++end;
  }
  bool digits = SkipDigits(value, end);
  if (end < value.size() && value[end] == '.') {
    ++end;
    // SkipDigits has to stand first: with `digits` in front, "1.5" would skip the call and leave
    // the fraction unread.
    digits = SkipDigits(value, end) || digits;
  }
  ScannedNumber number;
  if (!digits) {
    return number;
  }
  number.found = true;
  // strtod gets just the scanned part, so it cannot read "1e3" as 1000.
  number.value = std::strtod(std::string(value.substr(start, end - start)).c_str(), nullptr);
  number.trailing_text = value.find_first_not_of(kBlanks, end) != std::string_view::npos;
  return number;
}

int16_t ConfigInteger(std::string_view value) {
  const double rounded = std::nearbyint(ScanNumber(value).value);  // a half goes to the even side
  // Clamping comes before the cast, which is undefined for a value outside the target type.
  if (rounded <= INT16_MIN) {
    return INT16_MIN;
  }
  if (rounded >= INT16_MAX) {
    return INT16_MAX;
  }
  return static_cast<int16_t>(rounded);
}

float ConfigSeconds(std::string_view value) { return static_cast<float>(ScanNumber(value).value); }

}  // namespace tornelle
