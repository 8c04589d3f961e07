// The numbers of the configuration. Integer and seconds settings read a
// decimal number as the operator wrote it: blanks and tabs in front are
// skipped, then an optional sign, digits and a fraction, and reading stops
// at the first character that cannot continue the number; no number gives
// 0. An integer setting takes the nearest integer, a half going to the even
// one ("1.5" and "2.5" both give 2), clamped to the signed 16-bit range.
#ifndef TORNELLE_CONFIG_CONFIG_NUMBER_H_
#define TORNELLE_CONFIG_CONFIG_NUMBER_H_

#include <cstdint>
#include <string_view>

namespace tornelle {

/// A value read as a number, and how it was written.
struct ScannedNumber {
  double value = 0;            ///< 0 when there is no number
  bool found = false;          ///< the value begins with a number
  bool trailing_text = false;  ///< something other than blanks and tabs follows it
};

/// Scans the leading number of `value`; never fails.
ScannedNumber ScanNumber(std::string_view value);
/// The value of an integer setting.
int16_t ConfigInteger(std::string_view value);
/// The value of a setting in seconds, with its fraction.
float ConfigSeconds(std::string_view value);

}  // namespace tornelle

#endif  // TORNELLE_CONFIG_CONFIG_NUMBER_H_
