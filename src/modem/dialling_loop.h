// The dialling half of the call-back: the line released, the modem set to
// the caller's line setting and initialised, and the number dialled until
// carrier detect shows a connection or the attempts are used up. In local
// mode nothing is dialled and the console counts as connected.
#ifndef TORNELLE_MODEM_DIALLING_LOOP_H_
#define TORNELLE_MODEM_DIALLING_LOOP_H_

#include <string>

#include "session/run.h"

namespace tornelle {

/// Hangs up, takes the line off hook for WAITTIME seconds, puts it back on
/// hook and hangs up again.
void ClearLine(Run& run);
/// One dial attempt: the "Calling" line, the dial command, attempts + 1.
void PlaceCall(Run& run);
/// Drops the caller, initialises the modem and dials until connected or
/// MAXATTEMPTS counted attempts (at most 3 x MAXATTEMPTS dial commands in
/// all) have failed; leaves the outcome in call_state. Ends the run when
/// the caller's carrier stays (exit code 1) and through the voice lockout
/// (exit code 10).
void DialCaller(Run& run);
/// `value` in decimal with its sign position: a blank before a value that
/// is not negative, "-" before one that is.
std::string SignedDecimal(int value);

}  // namespace tornelle

#endif  // TORNELLE_MODEM_DIALLING_LOOP_H_
