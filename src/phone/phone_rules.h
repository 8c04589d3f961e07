// The rules every phone number must meet before the board uses it: it may
// not begin with the digit 1 (the long-distance decision adds that digit
// itself), and it may hold nothing a modem reads as a command. A caller's
// number ends up inside the dial command, where ";", ",", "W", "@", "!" and
// letters change what the modem does; so a number may hold only the digits,
// blanks and the separators "-", "(" and ")" that modems skip over.
#ifndef TORNELLE_PHONE_PHONE_RULES_H_
#define TORNELLE_PHONE_PHONE_RULES_H_

#include <string_view>

namespace tornelle {

/// True exactly when the first character is the digit 1; false when empty.
bool StartsWithOne(std::string_view number);
/// True when every character is a digit, a blank, "-", "(" or ")" (an
/// empty number is safe: it is no choice at all).
bool IsDialSafe(std::string_view number);

/// The refusals, each sent after a CR LF: for a number on file chosen in
/// the menu, and for a number the caller typed.
inline constexpr std::string_view kChosenStartsWithOne =
    "Can't have 1 as a first digit... Edit your number!!";
inline constexpr std::string_view kTypedStartsWithOne =
    "You can't enter a 1 as your first digit... Try again.";
inline constexpr std::string_view kChosenNotDialSafe =
    "Only digits, blanks and - ( ) may be in a phone number... Edit your number!!";
inline constexpr std::string_view kTypedNotDialSafe =
    "Only digits, blanks and - ( ) may be in a phone number... Try again.";

}  // namespace tornelle

#endif  // TORNELLE_PHONE_PHONE_RULES_H_
