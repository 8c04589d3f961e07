// What a validation leaves behind, all of it or none of it, the moment the
// password is accepted: the number recorded in the duplicate-number file,
// the upgrade written to the drop file, the VALIDATED line in the log, in
// that order. What cannot be written takes back what was, so that no
// account is upgraded with a number that stays free for the next one.
// Whatever happens to the caller afterwards (silence or a hang-up at the
// goodbye) ends the run in its own way, and the validation stays recorded.
#ifndef TORNELLE_VALIDATE_RECORD_VALIDATION_H_
#define TORNELLE_VALIDATE_RECORD_VALIDATION_H_

#include <string_view>

#include "run/run.h"

namespace tornelle {

/// The outcome line's ResultTag of a validation.
inline constexpr std::string_view kValidatedTag = " - VALIDATED     - ";

/// Records the validation. A number another node recorded meanwhile ends
/// the run with exit code 4 and nothing written. A duplicate-number file
/// that cannot be opened, locked, read or given the whole record, a drop
/// file that cannot be written, or a log (LOGPATH set) that does not take
/// the line ends it with the open-failure ending (exit code 1), with
/// nothing of the validation left; only where the drop file cannot be put
/// back does the number's record stay with the upgrade.
void RecordValidation(Run& run);

}  // namespace tornelle

#endif  // TORNELLE_VALIDATE_RECORD_VALIDATION_H_
