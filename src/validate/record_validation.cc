#include "validate/record_validation.h"

#include <string>

#include "dropfile/exit_info_file.h"
#include "log/activity_log.h"
#include "phone/duplicate_file.h"
#include "run/ending.h"
#include "terminal/dialogue.h"

namespace tornelle {
namespace {

const std::string kLineEnd(kCrLf);

void Upgrade(Run& run) {
  const DoorConfig& config = run.Config;
  ExitInfoRecord& record = run.ExitInfo;
  if (config.SecLevelGiven) {
    run.dialogue.ShowLocal(kLineEnd + "Updating User's Security Level and Time Limit...");
    record.SetSecurityLevel(static_cast<uint16_t>(config.SECLEVEL));
    if (config.TIMELIMIT != 0) {
      record.SetTimeLimit(static_cast<uint16_t>(config.TIMELIMIT));
    }
  }
  if (config.FlagsGiven) {
    run.dialogue.ShowLocal(kLineEnd + "Updating User's Flags...");
    for (int set = 0; set < kFlagSets; ++set) {
      if (config.FlagGiven[set]) {
        record.SetFlags(set, config.NewFlags[set]);
      }
    }
  }
  if (config.SecLevelGiven || config.FlagsGiven) {
    run.dialogue.ShowLocal(kLineEnd + "Updating EXITINFO.BBS...");
    const Rewrite how = WriteExitInfo(run.Platform.files, run.Platform.system, config, record);
    run.dialogue.ShowLocal(WriteBackNotice(config.EXITINFOPATH, how));
  }
}

// A log that does not take the line costs only the line: the operator is told.
void LogValidated(Run& run) {
  std::string error;
  if (!run.log.WriteLog({'+', std::string(kValidatedTag), true},
                        {run.ExitInfo.UserName(), run.Call.DialString}, &error)) {
    run.dialogue.ShowLocal(LogLineNotWritten(error));
  }
}

// A record that cannot be taken back is the operator's to see.
void WithdrawClaim(Run& run, NumberClaim& claim) {
  std::string error;
  if (!claim.Withdraw(&error)) {
    run.dialogue.ShowLocal(kLineEnd + "The number's record could not be taken back: " + error +
                           kLineEnd);
  }
}

}  // namespace

void RecordValidation(Run& run) {
  const LockWait lock_wait{run.line, run.Platform.system, run.Platform.clock};
  NumberClaim claim = run.duplicates.ClaimNumber(
      run.Platform.files, run.Config, run.Call.SelectedNumber, run.DuplicateRecord, lock_wait);
  try {
    Upgrade(run);
  } catch (const RunEnded& ended) {
    if (ended.ending() == Ending::kValidationFileMissing) {
      // Not upgraded, so not recorded either: the number stays free.
      WithdrawClaim(run, claim);
      throw;
    }
    // A stop acted on once the drop file was whole: the validation stands.
    claim.Release();
    LogValidated(run);
    throw;
  }
  claim.Release();
  LogValidated(run);
}

}  // namespace tornelle
