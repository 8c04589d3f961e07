// Line input: the one routine that reads an answer from the caller or the
// operator, with echo, masking, backspace, the 16-character limit and the
// inactivity time-out.
#ifndef TORNELLE_TERMINAL_LINE_INPUT_H_
#define TORNELLE_TERMINAL_LINE_INPUT_H_

#include <string>

#include "session/run.h"

namespace tornelle {

/// Reads one line, upper-cased, ending with the CR that closed it (or with
/// its 16th character). Ends the run on inactivity or a lost carrier.
std::string ReadLine(Run& run);

}  // namespace tornelle

#endif  // TORNELLE_TERMINAL_LINE_INPUT_H_
