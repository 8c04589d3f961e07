/*
 * Makes the board's bytes printable and puts into words why a number is refused. InQuotes builds
 * on Shown; NumberProblem and DialProblem give an empty string when nothing is wrong, which
 * callers test for.
 */
#include "admin/admin_text.h"

#include "phone/phone_digits.h"
#include "phone/phone_rules.h"
#include "platform/model/cp437.h"

namespace tornelle {

std::string Shown(std::string_view bytes) {
  std::string masked(bytes);
  for (char& c : masked) {
    // Where char is signed, bytes from 128 up are negative; without the cast they would count as
    // below 32 and become "?".
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code == 127) {
      c = '?';
    }
  }
  return Cp437StreamToUtf8(masked);
}

std::string InQuotes(std::string_view bytes) { return "\"" + Shown(bytes) + "\""; }

std::string NumberProblem(std::string_view number) {
  if (!IsDialSafe(number)) {
    return "\"" + std::string(number) +
           "\" is no phone number: only digits, blanks and - ( ) may be in one";
  }
  // Text such as "( ) -" passes the first check yet holds no digit.
  if (DigitsOf(number).empty()) {
    return "\"" + std::string(number) + "\" is no phone number: it holds no digit";
  }
  return "";
}

std::string DialProblem(std::string_view number) {
  std::string quoted = "\"" + std::string(number) + "\" is no number the door dials: ";
  switch (FaultOf(number)) {
    case NumberFault::kNone:
      return "";
    case NumberFault::kNotDialSafe:
      return quoted + "only digits, blanks and - ( ) may be in one";
    case NumberFault::kWrongLength:
      return quoted + "a phone number has 7 digits, or 10 with the area code";
    case NumberFault::kFirstDigitZero:
      return quoted + "its first digit (after a long-distance 1) is 0";
    case NumberFault::kFirstDigitOne:
      return quoted + "its first digit (after a long-distance 1) is 1";
  }
  return quoted;
}

}  // namespace tornelle
