// The conversation after the call-back: the called-back caller is greeted
// and asked for the account's password with three tries; the right one is
// recorded at once (record_validation.h), before the goodbye file and the
// closing lines that end every run that reached the call-back. The line is
// never hung up here: a validated caller stays on line.
#ifndef TORNELLE_VALIDATE_VALIDATE_CALLER_H_
#define TORNELLE_VALIDATE_VALIDATE_CALLER_H_

#include "session/run.h"

namespace tornelle {

/// Validates the caller and ends the run: exit code 0 when validated, 2
/// when not validated or not connected, 4 when another node recorded the
/// number meanwhile; 1 when a goodbye file cannot be opened, or the
/// validation cannot be recorded whole (the duplicate-number file or the
/// drop file); 8 or 9 from the line input or the output (after a
/// validation, which stays recorded). A blank password on file matches
/// nothing typed.
[[noreturn]] void ValidateCaller(Run& run);

}  // namespace tornelle

#endif  // TORNELLE_VALIDATE_VALIDATE_CALLER_H_
