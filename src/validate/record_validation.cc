#include "validate/record_validation.h"

#include "dropfile/exit_info_file.h"
#include "run/door_texts.h"
#include "run/ending.h"

namespace tornelle {
namespace {

const std::string kLineEnd(kCrLf);

void Upgrade(Dialogue& dialogue, FileSystem& files, System& system, const DoorConfig& config,
             ExitInfoRecord& record) {
  if (config.SecLevelGiven) {
    dialogue.ShowLocal(kLineEnd + "Updating User's Security Level and Time Limit...");
    record.SetSecurityLevel(static_cast<uint16_t>(config.SECLEVEL));
    if (config.TIMELIMIT != 0) {
      record.SetTimeLimit(static_cast<uint16_t>(config.TIMELIMIT));
    }
  }
  if (config.FlagsGiven) {
    dialogue.ShowLocal(kLineEnd + "Updating User's Flags...");
    for (int set = 0; set < kFlagSets; ++set) {
      if (config.FlagGiven[set]) {
        record.SetFlags(set, config.NewFlags[set]);
      }
    }
  }
  if (config.SecLevelGiven || config.FlagsGiven) {
    dialogue.ShowLocal(kLineEnd + "Updating EXITINFO.BBS...");
    const Rewrite how = WriteExitInfo(files, system, config, record);
    dialogue.ShowLocal(WriteBackNotice(config.EXITINFOPATH, how));
  }
}

// A log that does not take the line costs only the line: the operator is told.
void LogValidated(Dialogue& dialogue, ActivityLog& log, const ValidationCaller& caller) {
  std::string error;
  if (!log.WriteLog({'+', std::string(kValidatedTag), true},
                    {caller.ExitInfo.UserName(), caller.Call.DialString}, &error)) {
    dialogue.ShowLocal(LogLineNotWritten(error));
  }
}

// A record that cannot be taken back is the operator's to see.
void WithdrawClaim(Dialogue& dialogue, NumberClaim& claim) {
  std::string error;
  if (!claim.Withdraw(&error)) {
    dialogue.ShowLocal(kLineEnd + "The number's record could not be taken back: " + error +
                       kLineEnd);
  }
}

}  // namespace

void RecordValidation(Dialogue& dialogue, ActivityLog& log, FileSystem& files,
                      const LockWait& lock_wait, const DoorConfig& config,
                      const ValidationCaller& caller) {
  NumberClaim claim = caller.Duplicates.ClaimNumber(files, config, caller.Call.SelectedNumber,
                                                    caller.DuplicateRecord, lock_wait);
  try {
    Upgrade(dialogue, files, lock_wait.system, config, caller.ExitInfo);
  } catch (const RunEnded& ended) {
    if (ended.ending() == Ending::kValidationFileMissing) {
      // Not upgraded, so not recorded either: the number stays free.
      WithdrawClaim(dialogue, claim);
      throw;
    }
    // A stop acted on once the drop file was whole: the validation stands.
    claim.Release();
    LogValidated(dialogue, log, caller);
    throw;
  }
  claim.Release();
  LogValidated(dialogue, log, caller);
}

}  // namespace tornelle
