// The call-back: the step that turns a screened number into a live call.
// It refuses a long-distance call-back (the dial string carries its 1)
// where the board does not make one at this hour, tells the caller how to
// take the call, drops the line, dials (see dialling_loop.h) and hands over
// to the validation, which ends the run.
#ifndef TORNELLE_CALL_CALL_BACK_H_
#define TORNELLE_CALL_CALL_BACK_H_

#include "modem/dialling_loop.h"
#include "phone/long_distance.h"
#include "session/run.h"

namespace tornelle {

/// Runs the call-back and then ValidateCaller; never returns. A
/// long-distance call while `calls` is kRefused ends the run with exit code
/// 7, the caller left on line.
[[noreturn]] void CallBack(Run& run, LongDistanceCalls calls);

}  // namespace tornelle

#endif  // TORNELLE_CALL_CALL_BACK_H_
