// The call-back: the step that turns a screened number into a live call.
// It settles the long-distance prefix and the call window, refuses a
// long-distance call-back where the board does not make them, tells the
// caller how to take the call, drops the line, dials (see dialling_loop.h)
// and hands over to the validation, which ends the run.
#ifndef TORNELLE_CALL_CALL_BACK_H_
#define TORNELLE_CALL_CALL_BACK_H_

#include "modem/dialling_loop.h"
#include "run/run.h"

namespace tornelle {

/// Runs the call-back and then ValidateCaller; never returns. A refused
/// long-distance call-back ends the run with exit code 7, the caller left
/// on line.
[[noreturn]] void CallBack(Run& run);

}  // namespace tornelle

#endif  // TORNELLE_CALL_CALL_BACK_H_
