// The conversation after the call-back: the called-back caller is greeted,
// asked for the account's password with three tries, and on success
// upgraded in the drop file; the goodbye file, the closing lines, the log
// line and the exit code end every run that reached the call-back. The
// line is never hung up here: a validated caller stays on line.
#ifndef TORNELLE_VALIDATE_VALIDATE_CALLER_H_
#define TORNELLE_VALIDATE_VALIDATE_CALLER_H_

#include "run/run.h"

namespace tornelle {

/// Validates the caller and ends the run: exit code 0 when validated, 2
/// when not validated or not connected; 1 when a goodbye file or the drop
/// file cannot be opened; 8 or 9 from the line input.
[[noreturn]] void ValidateCaller(Run& run);

}  // namespace tornelle

#endif  // TORNELLE_VALIDATE_VALIDATE_CALLER_H_
