#include "validate/record_validation.h"

#include <optional>
#include <string>

#include "dropfile/exit_info_file.h"
#include "log/activity_log.h"
#include "phone/duplicate_file.h"
#include "run/ending.h"
#include "terminal/output.h"

namespace tornelle {
namespace {

const std::string kLineEnd(kCrLf);

// The upgrade in memory, and written to the drop file when anything is to
// change; `*before` then gets the record the file held.
void Upgrade(Run& run, std::optional<ExitInfoRecord>* before) {
  const DoorConfig& config = run.Config;
  ExitInfoRecord& record = run.ExitInfo;
  if (config.SecLevelGiven) {
    ShowLocal(run, kLineEnd + "Updating User's Security Level and Time Limit...");
    record.SetSecurityLevel(static_cast<uint16_t>(config.SECLEVEL));
    if (config.TIMELIMIT != 0) {
      record.SetTimeLimit(static_cast<uint16_t>(config.TIMELIMIT));
    }
  }
  if (config.FlagsGiven) {
    ShowLocal(run, kLineEnd + "Updating User's Flags...");
    for (int set = 0; set < kFlagSets; ++set) {
      if (config.FlagGiven[set]) {
        record.SetFlags(set, config.NewFlags[set]);
      }
    }
  }
  if (config.SecLevelGiven || config.FlagsGiven) {
    ShowLocal(run, kLineEnd + "Updating EXITINFO.BBS...");
    ShowLocal(run, WriteBackNotice(run, WriteExitInfo(run, before)));
  }
}

// Takes back what was written of the validation: the upgrade, then the
// number's record. Where the drop file cannot be made to hold its old
// record again, the number's record stays: an upgrade won with a number
// never leaves that number free for another account.
void TakeBack(Run& run, NumberClaim& claim, const std::optional<ExitInfoRecord>& before) {
  std::string error;
  if (before && !PutBackExitInfo(run, *before, &error)) {
    ShowLocal(run, kLineEnd + "The upgrade could not be taken back: " + error + kLineEnd);
    claim.Release();
    return;
  }
  claim.Withdraw();
}

}  // namespace

void RecordValidation(Run& run) {
  NumberClaim claim = ClaimNumber(run);
  std::optional<ExitInfoRecord> before;
  std::optional<RunEnded> stop;
  try {
    Upgrade(run, &before);
  } catch (const RunEnded& ended) {
    if (ended.ending() == Ending::kValidationFileMissing) {
      // Not upgraded, so not recorded either: the number stays free.
      TakeBack(run, claim, before);
      throw;
    }
    // A stop acted on once the drop file was whole: the validation is
    // finished with its line first.
    stop = ended;
  }
  std::string error;
  if (!WriteLogLine(run, {'+', std::string(kValidatedTag), true}, &error)) {
    TakeBack(run, claim, before);
    throw RunEnded(Ending::kValidationFileMissing, run.Config.LOGPATH, error);
  }
  claim.Release();
  if (stop) {
    throw *stop;
  }
}

}  // namespace tornelle
