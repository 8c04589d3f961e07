// What a validation leaves behind, the moment the password is accepted:
// the number recorded in the duplicate-number file, the upgrade written to
// the drop file, the VALIDATED line in the log, in that order. The record
// and the upgrade go together or not at all, so that no account is
// upgraded with a number that stays free for the next one; the line
// follows them.
// Whatever happens to the caller afterwards (silence or a hang-up at the
// goodbye) ends the run in its own way, and the validation stays recorded.
#ifndef TORNELLE_VALIDATE_RECORD_VALIDATION_H_
#define TORNELLE_VALIDATE_RECORD_VALIDATION_H_

#include <string_view>

#include "session/run.h"

namespace tornelle {

/// The outcome line's ResultTag of a validation.
inline constexpr std::string_view kValidatedTag = " - VALIDATED     - ";

/// Records the validation. A number another node recorded meanwhile ends
/// the run with exit code 4 and nothing written. A duplicate-number file
/// that cannot be opened, locked, read or given the whole record, or a drop
/// file that cannot be written, ends it with the open-failure ending (exit
/// code 1), with neither the record nor the upgrade left. A log that does
/// not take the line drops it with a notice, and the validation stands.
void RecordValidation(Run& run);

}  // namespace tornelle

#endif  // TORNELLE_VALIDATE_RECORD_VALIDATION_H_
