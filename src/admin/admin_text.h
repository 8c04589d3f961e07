// Texts between the board's files and the sysop's terminal: the files hold
// code page 437 bytes, the terminal speaks UTF-8; a control code in a
// field is shown, never sent to the terminal. And the checks every NUMBER
// a command is given must pass.
#ifndef TORNELLE_ADMIN_ADMIN_TEXT_H_
#define TORNELLE_ADMIN_ADMIN_TEXT_H_

#include <string>
#include <string_view>

namespace tornelle {

/// `bytes` (code page 437) as UTF-8 for the terminal, each control code as
/// "?".
std::string Shown(std::string_view bytes);
/// The same between double quotes.
std::string InQuotes(std::string_view bytes);
/// Why `number` cannot stand for a phone number (it holds something other
/// than digits, blanks, "-", "(" and ")", or no digit at all), or empty.
std::string NumberProblem(std::string_view number);
/// Why the door would never dial `number` (phone_rules.h: its characters,
/// its length, its first digit), or empty.
std::string DialProblem(std::string_view number);

}  // namespace tornelle

#endif  // TORNELLE_ADMIN_ADMIN_TEXT_H_
