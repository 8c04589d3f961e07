// The new-number dialogue behind the menu choice E: the caller types a
// number, sees it again and confirms it; a number that breaks a rule of
// phone_rules.h is refused and asked for again. With EDITPHONE 2 the
// confirmed number also becomes the DataPhone of the drop-file record in
// memory, as the one number it stands for (phone_number.h) written to fit
// the field: "217-555-1234" (the file itself is rewritten only after a
// successful validation).
#ifndef TORNELLE_PHONE_PHONE_ENTRY_H_
#define TORNELLE_PHONE_PHONE_ENTRY_H_

#include <string>

#include "run/door_config.h"
#include "run/exit_info.h"
#include "terminal/dialogue.h"

namespace tornelle {

/// Runs the dialogue until the caller confirms a number that keeps the
/// rules, and returns it as typed (possibly empty). With EditPermanent, also
/// stores it in the `caller` record's DataPhone as ShownNumber of its number.
std::string EditPhoneNumber(Dialogue& dialogue, const DoorConfig& config, ExitInfoRecord& caller);

}  // namespace tornelle

#endif  // TORNELLE_PHONE_PHONE_ENTRY_H_
