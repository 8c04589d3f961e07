// One phone line, one number. A caller can write one line in many ways
// ("555-1234", "(217) 555-1234", "1-217-555-1234", "217 555 1234"), and a
// record or a bad-number line may hold any of them. The door forms one
// number from whatever was typed, chosen or read from a file, and the
// duplicate check, the bad-number list, the long-distance decision, the dial
// string and the new record all work on that number alone, so that no way of
// writing a line gets it past its own record or past the list:
//   - the digits alone, in their order (a modem skips everything else);
//   - a leading 1 is the long-distance prefix, not part of the number;
//   - seven digits are a number in the board's own area code (the first
//     AREACODE), which goes in front; without one they stay seven.
// So "555-1234", "(217) 555-1234" and "1 217 555 1234" are all 2175551234
// on a board in 217. What is refused (lengths other than 7 and 10, service
// codes) is in phone_rules.h.
#ifndef TORNELLE_PHONE_PHONE_NUMBER_H_
#define TORNELLE_PHONE_PHONE_NUMBER_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "run/door_config.h"

namespace tornelle {

inline constexpr size_t kAreaCodeDigits = 3;
inline constexpr size_t kLocalDigits = 7;
inline constexpr size_t kFullDigits = kAreaCodeDigits + kLocalDigits;

/// The board's own area code: the first AREACODE when it is three digits
/// (IsAreaCode); empty when there is none.
std::string OwnAreaCode(const DoorConfig& config);

/// The digits of `written` without a leading long-distance 1: seven or ten
/// of them for a phone number. Empty when it holds no other digit.
std::string SubscriberDigits(std::string_view written);
/// The one number `written` stands for: SubscriberDigits, with
/// `own_area_code` in front of exactly seven of them. Not checked; a number
/// of another length stays as it is (see FaultOf in phone_rules.h).
std::string NormalisedNumber(std::string_view written, std::string_view own_area_code);
/// True when `a` and `b` are written forms of one number on a board in
/// `own_area_code`: their normalised numbers are the same, and not empty.
bool SameNumber(std::string_view a, std::string_view b, std::string_view own_area_code);
/// NormalisedNumber of the caller's `selected` number for the board of
/// `config`: the number the run screens, dials and records.
std::string ScreenedNumber(std::string_view selected, const DoorConfig& config);

/// The last seven digits of a normalised number: the number inside its area
/// code. The whole number when it is shorter.
std::string_view LocalPart(std::string_view number);
/// The area code of a ten-digit normalised number; empty for any other.
std::string_view AreaCodeOf(std::string_view number);

/// A normalised number as a person writes it, in at most 12 characters:
/// "217-555-1234", "555-1234"; a number of another length as its digits,
/// cut to 12.
std::string ShownNumber(std::string_view number);

}  // namespace tornelle

#endif  // TORNELLE_PHONE_PHONE_NUMBER_H_
