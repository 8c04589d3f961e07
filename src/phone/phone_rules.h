// The rules a phone number must meet before the board dials it. A caller's
// number ends up inside the dial command, where ";", ",", "W", "@", "!" and
// letters change what the modem does; so a number may hold only the digits,
// blanks and the separators "-", "(" and ")" that modems skip over. Read as
// phone_number.h forms it (the long-distance 1 aside), it has seven or ten
// digits, and its first digit is neither 0 nor 1.
//
// And the board never calls a short code: a number whose first three digits
// or whose local seven begin with a service code N11 (211, 311, ... 911),
// which begins with 0 (the operator, international calls), or which is an
// emergency number (911, 999, 112, 000, 110, 119) in any form, is refused as
// a bad number whatever the bad-number list holds.
#ifndef TORNELLE_PHONE_PHONE_RULES_H_
#define TORNELLE_PHONE_PHONE_RULES_H_

#include <string_view>

namespace tornelle {

/// True when every character is a digit, a blank, "-", "(" or ")" (an
/// empty number is safe: it is no choice at all).
bool IsDialSafe(std::string_view number);

/// What keeps a written number from being a phone number: the first of
/// these that applies.
enum class NumberFault {
  kNone,
  kNotDialSafe,     ///< a character a modem may obey
  kWrongLength,     ///< neither 7 nor 10 digits, without the long-distance 1
  kFirstDigitZero,  ///< 0 first, after the long-distance 1
  kFirstDigitOne,   ///< 1 first, after the long-distance 1
};
NumberFault FaultOf(std::string_view written);

/// True for a service or emergency number, however written.
bool IsServiceNumber(std::string_view written);
/// True for a number the board never dials: one with a fault, or a service
/// or emergency number.
bool IsNeverDialled(std::string_view written);

/// The refusals, each sent after a CR LF: for a number on file chosen in
/// the menu, and for a number the caller typed.
inline constexpr std::string_view kChosenStartsWithOne =
    "Can't have 1 as a first digit... Edit your number!!";
inline constexpr std::string_view kTypedStartsWithOne =
    "You can't enter a 1 as your first digit... Try again.";
inline constexpr std::string_view kTypedStartsWithZero =
    "You can't enter a 0 as your first digit... Try again.";
inline constexpr std::string_view kTypedWrongLength =
    "A phone number has 7 digits, or 10 with the area code... Try again.";
inline constexpr std::string_view kChosenNotDialSafe =
    "Only digits, blanks and - ( ) may be in a phone number... Edit your number!!";
inline constexpr std::string_view kTypedNotDialSafe =
    "Only digits, blanks and - ( ) may be in a phone number... Try again.";

}  // namespace tornelle

#endif  // TORNELLE_PHONE_PHONE_RULES_H_
