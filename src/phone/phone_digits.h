// The digits of a written phone number. Blanks, "-", "(" and ")" are only
// there for the eye, and the modem skips them when it dials, so
// "217-555-1234", "(217) 555-1234" and "2175551234" hold the same digits;
// phone_number.h forms the one number they stand for.
#ifndef TORNELLE_PHONE_PHONE_DIGITS_H_
#define TORNELLE_PHONE_PHONE_DIGITS_H_

#include <string>
#include <string_view>

namespace tornelle {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
/// The characters a written number may hold beside its digits.
inline bool IsNumberSeparator(char c) { return c == ' ' || c == '-' || c == '(' || c == ')'; }
/// The digits of `number`, in their order; empty when it holds none.
std::string DigitsOf(std::string_view number);

}  // namespace tornelle

#endif  // TORNELLE_PHONE_PHONE_DIGITS_H_
