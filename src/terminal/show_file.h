// Shows a text file prepared by the operator to the caller and the local
// screen, line by line, exactly as written. The file is read a block at a
// time, so its size does not matter.
#ifndef TORNELLE_TERMINAL_SHOW_FILE_H_
#define TORNELLE_TERMINAL_SHOW_FILE_H_

#include <string>

#include "run/ending.h"
#include "session/run.h"

namespace tornelle {

/// Sends every line of the file `name` (CR LF or LF ends) with CR LF, then
/// drains. A file that cannot be opened or read ends the run as `missing`.
void ShowFile(Run& run, const std::string& name, Ending missing = Ending::kFileMissing);

}  // namespace tornelle

#endif  // TORNELLE_TERMINAL_SHOW_FILE_H_
