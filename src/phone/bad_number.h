// The bad-number list: a text file of number beginnings the board refuses
// to call back, kept by the sysop (and added to by the voice lockout). A
// number is refused when it begins with a line of the list exactly as the
// line is stored: blanks count, letter case counts, and an empty line
// refuses every number. Lines end in CR LF or LF.
#ifndef TORNELLE_PHONE_BAD_NUMBER_H_
#define TORNELLE_PHONE_BAD_NUMBER_H_

#include <string>
#include <string_view>

#include "run/run.h"

namespace tornelle {

/// The first line of a list the door creates, 50 characters, without its
/// CR LF.
std::string BadListHeader();
/// True when a line of `list` (the whole file) is a beginning of `number`.
bool BadListHolds(std::string_view list, std::string_view number);

/// With BADNUMBER set: ends the run with exit code 11 when SelectedNumber
/// begins with a line of the list; creates a missing list holding only the
/// header; a list that can be neither read nor created takes the
/// open-failure ending (exit code 1). Returns otherwise.
void CheckBadNumber(Run& run);

}  // namespace tornelle

#endif  // TORNELLE_PHONE_BAD_NUMBER_H_
