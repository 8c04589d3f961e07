// The phone menu: the caller picks one of the numbers on file (the
// QUICKPHONE slots, HOMEPHONE and DATAPHONE standing for the drop file's
// numbers), types a new one (E, when EDITPHONE allows it) or gives up (A,
// exit code 5). Then the hand-over makes the chosen number the screening's
// (screening.h), dialled as chosen so far, and shows it on the status line.
#ifndef TORNELLE_PHONE_PHONE_MENU_H_
#define TORNELLE_PHONE_PHONE_MENU_H_

#include <string>
#include <vector>

#include "console/status_screen.h"
#include "phone/screening.h"
#include "platform/clock.h"
#include "port/line.h"
#include "run/door_config.h"
#include "run/exit_info.h"
#include "terminal/dialogue.h"

namespace tornelle {

/// The offered numbers: the first two QUICKPHONE values, upper-cased, with
/// HOMEPHONE and DATAPHONE replaced by the `caller` record's numbers.
std::vector<std::string> OfferedNumbers(const DoorConfig& config, const ExitInfoRecord& caller);
/// Shows the menu until the caller chooses a usable number, and returns it
/// (never empty). Ends the run on the abort choice. A number typed with
/// EditPermanent becomes the `caller` record's DataPhone (phone_entry.h).
std::string PhoneMenu(Dialogue& dialogue, Line& line, Clock& clock, const DoorConfig& config,
                      ExitInfoRecord& caller);
/// The screening of the chosen `number`, dialled as chosen; in DIRECT mode
/// "Phone: " and the number on the status line (row 25, column 36, page 0);
/// then the carrier test.
Screening HandOverNumber(const std::string& number, StatusScreen& status, Line& line);

}  // namespace tornelle

#endif  // TORNELLE_PHONE_PHONE_MENU_H_
