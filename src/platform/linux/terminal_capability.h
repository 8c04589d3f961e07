// Whether the terminal on stdout can show a screen: its terminfo entry is
// known and it can place the cursor. A terminal that cannot (TERM=dumb, a
// printing terminal) gets plain text instead.
#ifndef TORNELLE_PLATFORM_LINUX_TERMINAL_CAPABILITY_H_
#define TORNELLE_PLATFORM_LINUX_TERMINAL_CAPABILITY_H_

#include <string>

namespace tornelle {

/// True when the terminal named by TERM can be drawn on as a screen; false
/// with the reason in `error` otherwise. Writes nothing to the terminal.
bool TerminalCanShowScreen(std::string* error);

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_LINUX_TERMINAL_CAPABILITY_H_
