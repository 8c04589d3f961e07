// What a validation leaves behind, the moment the password is accepted:
// the number recorded in the duplicate-number file, the upgrade written to
// the drop file, the VALIDATED line in the log, in that order. The record
// and the upgrade go together or not at all, so that no account is
// upgraded with a number that stays free for the next one; the line
// follows them.
// Whatever happens to the caller afterwards (silence or a hang-up at the
// goodbye) ends the run in its own way, and the validation stays recorded.
#ifndef TORNELLE_VALIDATE_RECORD_VALIDATION_H_
#define TORNELLE_VALIDATE_RECORD_VALIDATION_H_

#include <string>
#include <string_view>

#include "log/activity_log.h"
#include "phone/duplicate_file.h"
#include "phone/screening.h"
#include "platform/file_system.h"
#include "run/door_config.h"
#include "run/exit_info.h"
#include "terminal/dialogue.h"

namespace tornelle {

/// The outcome line's ResultTag of a validation.
inline constexpr std::string_view kValidatedTag = " - VALIDATED     - ";

/// The caller a validation is about, and what it records of them.
struct ValidationCaller {
  /// Their drop-file record: the name, and the upgrade once validated.
  ExitInfoRecord& ExitInfo;
  /// The password on file, upper-cased.
  const std::string& ExpectedPassword;
  /// The number called back: the one claimed, and the log's dial string.
  const Screening& Call;
  /// Where the number is claimed, and the record it is claimed with.
  DuplicateFile& Duplicates;
  const DuplicateNumberRecord& DuplicateRecord;
};

/// Records the validation of `caller`: the claim in `files` (waiting for
/// another node's lock as `lock_wait` says), the upgrade `config` asks for,
/// the line in `log`; the operator learns of each through `dialogue`. A
/// number another node recorded meanwhile ends the run with exit code 4 and
/// nothing written. A duplicate-number file that cannot be opened, locked,
/// read or given the whole record, or a drop file that cannot be written,
/// ends it with the open-failure ending (exit code 1), with neither the
/// record nor the upgrade left. A log that does not take the line drops it
/// with a notice, and the validation stands.
void RecordValidation(Dialogue& dialogue, ActivityLog& log, FileSystem& files,
                      const LockWait& lock_wait, const DoorConfig& config,
                      const ValidationCaller& caller);

}  // namespace tornelle

#endif  // TORNELLE_VALIDATE_RECORD_VALIDATION_H_
