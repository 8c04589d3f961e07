// The drop file on disk: loading record 1 of EXITINFO.BBS into an
// ExitInfoRecord, and writing it back after a validation. The file is found
// under the name the configuration gives, or under that name in another
// letter case (the board often writes EXITINFO.BBS in capitals); the file
// found is the one rewritten. Only record 1 is read; everything behind it
// stays as it is, however large.
#ifndef TORNELLE_DROPFILE_EXIT_INFO_FILE_H_
#define TORNELLE_DROPFILE_EXIT_INFO_FILE_H_

#include <string>

#include "platform/file_system.h"
#include "platform/system.h"
#include "run/door_config.h"
#include "run/exit_info.h"

namespace tornelle {

/// Loads record 1 of the drop file `name` into `record`. False, with the
/// reason, when the file cannot be opened or is shorter than one record.
bool LoadExitInfo(FileSystem& files, const std::string& name, ExitInfoRecord* record,
                  std::string* error);
/// Record 1 of `config`'s EXITINFOPATH file. A file that is missing,
/// unreadable, not a regular file or shorter than one record ends the run
/// with the open-failure ending (exit code 1).
ExitInfoRecord ReadExitInfo(FileSystem& files, const DoorConfig& config);
/// Writes `record` back as record 1 of the EXITINFOPATH file, keeping the file's
/// size, tail, owner, group and mode: through a complete copy, so that
/// after a crash the file holds the old record or the new one, or, where no
/// such copy can be made, in place, whole or not at all. Gives the way it
/// took. A file that is too short or can be written neither way ends the
/// run with the open-failure ending (exit code 1), unchanged. A stop asked
/// for from `system` while it was written ends the run once the file is
/// whole.
Rewrite WriteExitInfo(FileSystem& files, System& system, const DoorConfig& config,
                      const ExitInfoRecord& record);
/// The notice for the operator that says which way the drop file `name`
/// was written.
std::string WriteBackNotice(const std::string& name, const Rewrite& how);

}  // namespace tornelle

#endif  // TORNELLE_DROPFILE_EXIT_INFO_FILE_H_
