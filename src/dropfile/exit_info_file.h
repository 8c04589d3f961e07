// The drop file on disk: loading record 1 of EXITINFO.BBS into the run's
// ExitInfoRecord, and writing it back after a validation. The file is found
// under the name the configuration gives, or under that name in another
// letter case (the board often writes EXITINFO.BBS in capitals); the file
// found is the one rewritten. Everything behind record 1 stays as it is.
#ifndef TORNELLE_DROPFILE_EXIT_INFO_FILE_H_
#define TORNELLE_DROPFILE_EXIT_INFO_FILE_H_

#include "run/run.h"

namespace tornelle {

/// Fills the run's ExitInfoRecord from record 1 of the EXITINFOPATH file.
/// A file that is missing, unreadable or shorter than one record ends the
/// run with the open-failure ending (exit code 1).
void ReadExitInfo(Run& run);
/// Writes the run's ExitInfoRecord back as record 1, keeping the file's
/// size, tail and mode; after a crash the file holds the old record or the
/// new one. A file that cannot be read, is too short or cannot be replaced
/// ends the run with the open-failure ending (exit code 1). A stop asked
/// for while it was written ends the run once the file is whole.
void WriteExitInfo(Run& run);

}  // namespace tornelle

#endif  // TORNELLE_DROPFILE_EXIT_INFO_FILE_H_
