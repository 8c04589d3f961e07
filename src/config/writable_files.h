// The files a run writes, as the configuration check sees them: the drop
// file and its directory (when a validation upgrades the caller), the log,
// the duplicate-number file and the bad-number list. Each must be a regular
// file the user may write, or be missing from a directory where the user
// may create it; the check names each one that is not, with what it costs
// the run. The check asks for the user who runs it, which should be the
// board's door user.
#ifndef TORNELLE_CONFIG_WRITABLE_FILES_H_
#define TORNELLE_CONFIG_WRITABLE_FILES_H_

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "run/door_config.h"

namespace tornelle {

/// A file or directory a run cannot write, and what that does to the run.
struct WriteProblem {
  std::string keyword;  ///< the keyword that names the file
  std::string text;
};

/// Every file and directory that a run with `config` will need to write and
/// cannot; nothing when all is well. Nothing is written to find out.
std::vector<WriteProblem> WriteProblems(FileSystem& files, const DoorConfig& config);

}  // namespace tornelle

#endif  // TORNELLE_CONFIG_WRITABLE_FILES_H_
