#include "platform/linux/terminal_capability.h"

#include <curses.h>
#include <term.h>  // last: it defines short macros such as `lines`
#include <unistd.h>

#include <cstdlib>

namespace tornelle {
namespace {

bool HasString(const char* name) {
  char* value = tigetstr(name);
  // curses marks a capability that is not a string with (char*)-1.
  return value != nullptr &&
         value != reinterpret_cast<char*>(-1);  // NOLINT(performance-no-int-to-ptr)
}

}  // namespace

bool TerminalCanShowScreen(std::string* error) {
  const char* term = getenv("TERM");
  if (term == nullptr || *term == '\0') {
    *error = "TERM is not set, so the terminal is unknown";
    return false;
  }
  const std::string named = std::string("TERM=") + term;
  int status = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) {
    *error = "cannot drive the terminal (" + named + ")";
    return false;
  }
  const bool can = HasString("cup") && !tigetflag("hc");
  del_curterm(cur_term);
  if (!can) {
    *error = "the terminal (" + named + ") cannot place the cursor";
  }
  return can;
}

}  // namespace tornelle
