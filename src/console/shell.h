// The operator's command interpreter (F2): found once at start-up in the
// environment, run on the second display page with the terminal handed
// over, and the door's screen put back afterwards.
#ifndef TORNELLE_CONSOLE_SHELL_H_
#define TORNELLE_CONSOLE_SHELL_H_

#include "session/run.h"

namespace tornelle {

/// Sets ShellCommand from COMSPEC (blanks and "=" removed), else SHELL,
/// else /bin/sh.
void FindCommandInterpreter(Run& run);
/// Runs the command interpreter until the operator leaves it. One that
/// cannot be started shows why and returns.
void DosShell(Run& run);

}  // namespace tornelle

#endif  // TORNELLE_CONSOLE_SHELL_H_
