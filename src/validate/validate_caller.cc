#include "validate/validate_caller.h"

#include "dropfile/password_on_file.h"
#include "run/door_texts.h"
#include "support/date_text.h"
#include "support/timing.h"

namespace tornelle {

namespace {

constexpr int kPasswordTries = 3;
const std::string kLineEnd(kCrLf);

// "MM-DD-YYYY at HH:MM:SS".
std::string DateAndTime(const LocalTime& t) {
  return MonthDayYear(t) + " at " + HourMinuteSecond(t);
}

// A blank password on file is no password: nothing typed matches it,
// not even a bare Enter.
bool Matches(const std::string& expected, const std::string& typed) {
  return typed == expected && !PasswordIsBlank(expected);
}

}  // namespace

void Validation::Greet(const ValidationCaller& caller) {
  status_.ClearTextArea();
  dialogue_.ShowLocal("Connection on " + DateAndTime(clock_.Local()) + kLineEnd);
  dialogue_.SendBothAndDrain(kLineEnd + kLineEnd + kLineEnd +
                             "Tornelle - Automatic Validation System" + kLineEnd + kLineEnd);
  dialogue_.SendBothAndDrain(config_.SYSNAME1 + kLineEnd);
  dialogue_.SendBothAndDrain(config_.SYSNAME2 + kLineEnd + kLineEnd);
  dialogue_.SendBothAndDrain("Hello " + Quoted{caller.ExitInfo.UserName()} + "..." + kLineEnd);
  dialogue_.SendBothAndDrain("You will have 3 chances ONLY!  Be careful with keystrokes." +
                             kLineEnd);
}

// Up to three prompts; true when the typed password matched.
bool Validation::AskPassword(const ValidationCaller& caller) {
  std::string typed;
  for (int tries = 0; tries < kPasswordTries;) {
    typed.clear();
    ++tries;
    std::string line =
        dialogue_.Ask(kLineEnd + "Please enter your password carefully: ", Echo::kMasked);
    // The line ends with the character that ended it.
    if (!line.empty()) {
      line.pop_back();
    }
    typed = line;
    if (Matches(caller.ExpectedPassword, typed)) {
      break;
    }
  }
  return Matches(caller.ExpectedPassword, typed);
}

// A goodbye file that is missing is a fault of the door's setup: found
// before anything is recorded, so that such a run ends with nothing changed.
void Validation::RequireGoodbye(const std::string& name) {
  if (name.empty() || !FileExists(files_, files_.Resolve(name))) {
    throw RunEnded(Ending::kValidationFileMissing, name);
  }
}

// Once the outcome is settled, a goodbye file that cannot be opened names
// the caller in the abort lines.
void Validation::Validated(const ValidationCaller& caller) {
  RequireGoodbye(config_.VALIDGOODBYE);
  RecordValidation(dialogue_, log_, files_, {line_, system_, clock_}, config_, caller);
  dialogue_.ShowLocal(kLineEnd + "Validation Successful - Displaying File...");
  dialogue_.ShowFile(config_.VALIDGOODBYE, Ending::kValidationFileMissing);
}

void Validation::NotValidated() {
  dialogue_.ShowLocal(kLineEnd + "Validation Unsuccessful - Displaying File..." + kLineEnd);
  dialogue_.ShowFile(config_.INVALIDGOODBYE, Ending::kValidationFileMissing);
}

void Validation::SayGoodbye() {
  dialogue_.SendBoth(config_.SYSNAME1 + kLineEnd);
  dialogue_.SendBoth(config_.SYSNAME2 + kLineEnd + kLineEnd);
  // The banner goes to the caller only.
  line_.SendModem(BannerLine() + kLineEnd + kLineEnd);
  line_.DrainOutput();
  if (config_.HITANYKEY == "YES") {
    dialogue_.Ask("Hit Any Key...", Echo::kPlain);
  }
}

Ending Validation::ValidateCaller(const CallState& state, const ValidationCaller& caller) {
  WaitSeconds(clock_, 1);
  if (state.Connected != 1) {
    return Ending::kNoConnect;
  }
  Greet(caller);
  const bool validated = AskPassword(caller);
  if (validated) {
    Validated(caller);
  } else {
    NotValidated();
  }
  SayGoodbye();
  return validated ? Ending::kValidated : Ending::kNotValidated;
}

}  // namespace tornelle
