// The phone menu: the caller picks one of the numbers on file (the
// QUICKPHONE slots, HOMEPHONE and DATAPHONE standing for the drop file's
// numbers), types a new one (E, when EDITPHONE allows it) or gives up (A,
// exit code 5). Then the hand-over makes the chosen number the dial string
// and shows it on the status line.
#ifndef TORNELLE_PHONE_PHONE_MENU_H_
#define TORNELLE_PHONE_PHONE_MENU_H_

#include <string>
#include <vector>

#include "session/run.h"

namespace tornelle {

/// The offered numbers: the first two QUICKPHONE values, upper-cased, with
/// HOMEPHONE and DATAPHONE replaced by the record's numbers.
std::vector<std::string> OfferedNumbers(const Run& run);
/// Shows the menu until the caller chooses a usable number; sets and
/// returns SelectedNumber (never empty). Ends the run on the abort choice.
std::string PhoneMenu(Run& run);
/// DialString := SelectedNumber; in DIRECT mode "Phone: " and the number on
/// the status line (row 25, column 36, page 0); then the carrier test.
void HandOverNumber(Run& run);

}  // namespace tornelle

#endif  // TORNELLE_PHONE_PHONE_MENU_H_
