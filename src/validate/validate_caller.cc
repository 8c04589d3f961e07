#include "validate/validate_caller.h"

#include <string>

#include "console/status_screen.h"
#include "dropfile/password_on_file.h"
#include "port/line.h"
#include "run/ending.h"
#include "support/date_text.h"
#include "support/timing.h"
#include "terminal/dialogue.h"
#include "validate/record_validation.h"

namespace tornelle {

namespace {

constexpr int kPasswordTries = 3;
const std::string kLineEnd(kCrLf);

// "MM-DD-YYYY at HH:MM:SS".
std::string DateAndTime(const LocalTime& t) {
  return MonthDayYear(t) + " at " + HourMinuteSecond(t);
}

void Greet(Run& run) {
  run.status.ClearTextArea();
  run.dialogue.ShowLocal("Connection on " + DateAndTime(run.Platform.clock.Local()) + kLineEnd);
  run.dialogue.SendBothAndDrain(kLineEnd + kLineEnd + kLineEnd +
                                "Tornelle - Automatic Validation System" + kLineEnd + kLineEnd);
  run.dialogue.SendBothAndDrain(run.Config.SYSNAME1 + kLineEnd);
  run.dialogue.SendBothAndDrain(run.Config.SYSNAME2 + kLineEnd + kLineEnd);
  run.dialogue.SendBothAndDrain("Hello " + Quoted{run.ExitInfo.UserName()} + "..." + kLineEnd);
  run.dialogue.SendBothAndDrain("You will have 3 chances ONLY!  Be careful with keystrokes." +
                                kLineEnd);
}

// A blank password on file is no password: nothing typed matches it,
// not even a bare Enter.
bool Matches(const Run& run, const std::string& typed) {
  return typed == run.ExpectedPassword && !PasswordIsBlank(run.ExpectedPassword);
}

// Up to three prompts; true when the typed password matched.
bool AskPassword(Run& run) {
  std::string typed;
  for (int tries = 0; tries < kPasswordTries;) {
    typed.clear();
    ++tries;
    std::string line =
        run.dialogue.Ask(kLineEnd + "Please enter your password carefully: ", Echo::kMasked);
    // The line ends with the character that ended it.
    if (!line.empty()) {
      line.pop_back();
    }
    typed = line;
    if (Matches(run, typed)) {
      break;
    }
  }
  return Matches(run, typed);
}

// Once the outcome is settled, a file that cannot be opened names the
// caller in the abort lines.
void ShowGoodbye(Run& run, const std::string& name) {
  run.dialogue.ShowFile(name, Ending::kValidationFileMissing);
}

// A goodbye file that is missing is a fault of the door's setup: found
// before anything is recorded, so that such a run ends with nothing changed.
void RequireGoodbye(Run& run, const std::string& name) {
  FileSystem& files = run.Platform.files;
  if (name.empty() || !FileExists(files, files.Resolve(name))) {
    throw RunEnded(Ending::kValidationFileMissing, name);
  }
}

void Validated(Run& run) {
  RequireGoodbye(run, run.Config.VALIDGOODBYE);
  RecordValidation(run);
  run.CallState.Validated = -1;
  run.dialogue.ShowLocal(kLineEnd + "Validation Successful - Displaying File...");
  ShowGoodbye(run, run.Config.VALIDGOODBYE);
}

void NotValidated(Run& run) {
  run.CallState.Validated = 0;
  run.dialogue.ShowLocal(kLineEnd + "Validation Unsuccessful - Displaying File..." + kLineEnd);
  ShowGoodbye(run, run.Config.INVALIDGOODBYE);
}

void SayGoodbye(Run& run) {
  run.dialogue.SendBoth(run.Config.SYSNAME1 + kLineEnd);
  run.dialogue.SendBoth(run.Config.SYSNAME2 + kLineEnd + kLineEnd);
  // The banner goes to the caller only.
  run.line.SendModem(BannerLine() + kLineEnd + kLineEnd);
  run.line.DrainOutput();
  if (run.Config.HITANYKEY == "YES") {
    run.dialogue.Ask("Hit Any Key...", Echo::kPlain);
  }
}

void Converse(Run& run) {
  Greet(run);
  if (AskPassword(run)) {
    Validated(run);
  } else {
    NotValidated(run);
  }
  SayGoodbye(run);
}

}  // namespace

void ValidateCaller(Run& run) {
  WaitSeconds(run.Platform.clock, 1);
  if (run.CallState.Connected != 1) {
    throw RunEnded(Ending::kNoConnect);
  }
  Converse(run);
  if (run.CallState.Validated != -1) {
    throw RunEnded(Ending::kNotValidated);
  }
  throw RunEnded(Ending::kValidated);
}

}  // namespace tornelle
