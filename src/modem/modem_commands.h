// The modem dialogue: the reset and initialisation strings sent before the
// first dial, and the wait after a dial command, which collects the modem's
// replies, reacts to the words VOICE, NO DIAL TONE and BUSY, and takes a
// connection from carrier detect alone: from a carrier that rises after the
// dial command, never from one that was there already. A voice answer with
// a bad-number list configured locks the number out and ends the run.
#ifndef TORNELLE_MODEM_MODEM_COMMANDS_H_
#define TORNELLE_MODEM_MODEM_COMMANDS_H_

#include <string>

#include "session/run.h"

namespace tornelle {

/// Sends MODEMRESET (unless it is "NOATZ") and MODEMINIT, whole or one
/// character at a time, with their pauses.
void InitModem(Run& run);
/// Waits for the outcome of a dial command: returns with call_state.Connected
/// at 1 (carrier rose) or 0 (busy or time-out). A "NO DIAL TONE" reply takes
/// one back from call_state.Attempts. Does not return on a voice answer with a
/// bad-number list (exit code 10).
void AwaitConnection(Run& run);
/// Locks the screened number out in the bad-number list, as a line that
/// refuses that line alone ("217-555-1234"), and ends the run with exit code
/// 10 (whose ending hangs up). A list that cannot be appended to
/// is reported on the local screen; the log lines and the exit code stay.
[[noreturn]] void VoiceLockout(Run& run);

}  // namespace tornelle

#endif  // TORNELLE_MODEM_MODEM_COMMANDS_H_
