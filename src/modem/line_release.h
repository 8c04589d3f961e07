// Making sure the caller is off the line before the call-back. A modem that
// ignores DTR (set to &D0, or behind a cable or adapter without it) keeps
// the first call up through the hang-up, and everything the door sends
// next, the modem commands and the dial, reaches that caller as data. So
// after the hang-up carrier must go. When it stays, the door tries once
// more as modem programs do: the escape sequence with its guard times, then
// the on-hook command. A line whose carrier stays after that ends the run.
#ifndef TORNELLE_MODEM_LINE_RELEASE_H_
#define TORNELLE_MODEM_LINE_RELEASE_H_

#include "session/run.h"

namespace tornelle {

/// Returns once carrier has gone (at once in local mode). Ends the run as
/// kLineNotHungUp (exit code 1) when it stays after the escape and the
/// on-hook command.
void EnsureLineReleased(Run& run);

}  // namespace tornelle

#endif  // TORNELLE_MODEM_LINE_RELEASE_H_
