// What a validation leaves behind, all of it together and at once, the
// moment the password is accepted: the number recorded in the
// duplicate-number file, the upgrade written to the drop file, the VALIDATED
// line in the log, in that order. Whatever happens to the caller afterwards
// (silence or a hang-up at the goodbye) ends the run in its own way, and the
// validation stays recorded.
#ifndef TORNELLE_VALIDATE_RECORD_VALIDATION_H_
#define TORNELLE_VALIDATE_RECORD_VALIDATION_H_

#include <string_view>

#include "run/run.h"

namespace tornelle {

/// The outcome line's ResultTag of a validation.
inline constexpr std::string_view kValidatedTag = " - VALIDATED     - ";

/// Records the validation. A number another node recorded meanwhile ends
/// the run with exit code 4 and nothing written; a duplicate-number file
/// that cannot be opened, locked or read, or a drop file that cannot be
/// written, ends it with exit code 1, and then neither the record nor the
/// upgrade stays. A record or a log line for which there is no room is left
/// out with a notice, and the validation stands.
void RecordValidation(Run& run);

}  // namespace tornelle

#endif  // TORNELLE_VALIDATE_RECORD_VALIDATION_H_
