// The call-back: the step that turns a screened number into a live call.
// It refuses a long-distance call-back (the dial string carries its 1)
// where the board does not make one at this hour, tells the caller how to
// take the call, drops the line, dials (see modem/modem.h) and hands over
// to the validation, whose outcome ends the run.
#ifndef TORNELLE_CALL_CALL_BACK_H_
#define TORNELLE_CALL_CALL_BACK_H_

#include "call/run.h"
#include "modem/modem.h"
#include "phone/long_distance.h"
#include "run/ending.h"

namespace tornelle {

/// Runs the call-back and then ValidateCaller, and gives the validation's
/// outcome. A long-distance call while `calls` is kRefused ends the run with
/// exit code 7, the caller left on line.
[[nodiscard]] Ending CallBack(Run& run, LongDistanceCalls calls);

}  // namespace tornelle

#endif  // TORNELLE_CALL_CALL_BACK_H_
