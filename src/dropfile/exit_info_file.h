// Reading the drop file: record 1 of the EXITINFOPATH file, loaded into the
// run's ExitInfoRecord. The call driver loads it once at start-up, and the
// configuration reader loads it anew for every flag line, so that a flag
// pattern works on the caller's current flags. A file that cannot be opened
// ends the run through the open-or-abort path (exit code 1).
#ifndef TORNELLE_DROPFILE_EXIT_INFO_FILE_H_
#define TORNELLE_DROPFILE_EXIT_INFO_FILE_H_

#include "call/run.h"

namespace tornelle {

/// Loads record 1 of the EXITINFOPATH file into run.exit_info; does not
/// return when the file cannot be opened.
void ReadExitInfo(Run& run);

}  // namespace tornelle

#endif  // TORNELLE_DROPFILE_EXIT_INFO_FILE_H_
