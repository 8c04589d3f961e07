/*
 * Plays the call-back conversation on the fake platform against a scripted caller, then checks the
 * exit code, the bytes sent, the local output, the log, the drop file and the duplicate-number
 * file. A test sets up the configuration and queues the answers before it starts the validation.
 * The outcome is raised as a RunEnded and carried out by EndingOf, so the results include what the
 * ending adds, such as the closed port. Two parameterized suites cover the password rules and the
 * upgraded bytes; the recording tests end the run at different points to see what stays behind.
 */
#include "validate/validate_caller.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/call_test_fixture.h"

namespace tornelle {
namespace {

// The validation of `run`'s caller once the call-back got to `state`, its
// outcome ending the run as the driver ends it.
int ValidateAfter(Run& run, const CallState& state) {
  Platform& platform = run.Platform;
  Validation validation(run.dialogue, run.line, run.status, run.log, platform.files,
                        platform.system, platform.clock, run.Config);
  // ValidateCaller returns some endings and raises others. Throwing the returned one sends both
  // down the same path, so the result is an exit code and not kReturned.
  return EndingOf(run, [&] {
    throw RunEnded(validation.ValidateCaller(
        state, {run.ExitInfo, run.ExpectedPassword, run.Call, run.duplicates, run.DuplicateRecord}));
  });
}

// ValidateCaller goes on to the greeting only when Connected is exactly 1; it does not read
// Attempts.
constexpr CallState kConnected{.Connected = 1, .Attempts = 1};

constexpr char kPrompt[] = "Please enter your password carefully: ";
// Stands behind the record in the drop file, so a rewrite that truncates the file or runs past the
// record fails the comparison with before_.
constexpr char kTail[] = "BOARD'S OWN TAIL";

// A connected caller whose account's password is SECRET; the drop file on
// disk holds the record image followed by bytes of the board's own.
class ValidateCallerTest : public CallFixture {
 protected:
  ValidateCallerTest() {
    DoorConfig& c = run.Config;
    c.SYSNAME1 = "THE BOARD";
    c.SYSNAME2 = "SOMEWHERE";
    c.VALIDGOODBYE = "valid.txt";
    c.INVALIDGOODBYE = "invalid.txt";
    c.USERTIMEOUT = 60;
    fake.dir.Write("valid.txt", "WELCOME\r\n");
    fake.dir.Write("invalid.txt", "SORRY\r\n");
    // Neighbouring bytes differ, so a write at a wrong offset shows. The cast keeps the low eight
    // bits: byte 37 would be 259 and is stored as 3.
    for (size_t i = 0; i < ExitInfoRecord::kSize; ++i) {
      run.ExitInfo.bytes()[i] = static_cast<uint8_t>(i * 7);
    }
    run.ExitInfo.SetString(ExitInfoRecord::kUserName, 35, "JOHN DOE");
    run.ExitInfo.SetString(ExitInfoRecord::kPassword, 15, "SECRET");
    SetBaudRate(2400);
    // The typed line is compared with this copy, not with the record's password field, which is
    // why PasswordTest can change the password here alone.
    run.ExpectedPassword = "SECRET";
    // Taken after the name, password and rate are set, so that the record in memory and the one on
    // disk agree; otherwise an upgrade would write those fields as extra changes.
    before_ = run.ExitInfo.Image() + kTail;
    fake.dir.Write("exitinfo.bbs", before_);
    fake.port.SetCarrier(true);
  }

  // Queues one answer for each coming prompt. An answer must include the character that ends the
  // line, because AskPassword drops the last character of what it gets.
  void Answer(const std::vector<std::string>& typed) {
    for (const std::string& t : typed) {
      caller.answers.push_back({kPrompt, t});
    }
  }
  int Validate() {
    return ValidateAfter(run, kConnected);
  }
  int Prompts() const {
    int n = 0;
    const std::string& sent = fake.port.sent();
    // Going on from p + 1 steps past the match just counted.
    for (size_t p = sent.find(kPrompt); p != std::string::npos; p = sent.find(kPrompt, p + 1)) {
      ++n;
    }
    return n;
  }
  std::string DropFile() const { return fake.dir.Read("exitinfo.bbs"); }

  ScriptedPeer caller{fake.port, fake.keyboard, fake.clock, ""};
  std::string before_;
};

// `stored` goes straight into ExpectedPassword, so it has to be in upper case already. `typed`
// holds one entry for each expected prompt, so its size equals `prompts`.
struct PasswordCase {
  const char* name;
  const char* stored;
  std::vector<std::string> typed;
  bool validated;
  int prompts;
};

class PasswordTest : public ValidateCallerTest, public testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordTest, Dialogue) {
  const PasswordCase& c = GetParam();
  run.ExpectedPassword = c.stored;
  Answer(c.typed);
  EXPECT_EQ(Validate(), c.validated ? kExitValidated : kExitNotValidated);
  EXPECT_EQ(Prompts(), c.prompts);
  // Exactly one outcome line is expected. RecordValidation writes the validated one itself, so
  // carrying out the ending must not add a second.
  EXPECT_EQ(LogLines(),
            std::vector<std::string>{c.validated ? "+ *TN* - VALIDATED     - JOHN DOE at 5551234"
                                                 : "  *TN* - NOT VALIDATED - JOHN DOE at 5551234"});
  // The operator sees stars, never the password.
  for (const std::string& t : c.typed) {
    // Shorter answers prove nothing once their last character is cut: "\r" leaves an empty string,
    // which is found in any text, and " \r" leaves a blank, which the greeting contains anyway.
    if (t.size() > 2) {
      EXPECT_EQ(Local().find(t.substr(0, t.size() - 1)), std::string::npos) << t;
    }
  }
  EXPECT_NE(fake.port.sent().find(c.validated ? "WELCOME\r\n" : "SORRY\r\n"), std::string::npos);
  EXPECT_EQ(DropFile(), before_) << "nothing configured to change";
}

// Lower-case answers match only because the line reaches the comparison in upper case. In the
// fifteen-letter cases no carriage return is typed: the sixteenth character ends the line and is
// dropped, so "abcdefghijklmnoZ" compares as the stored password, while "ABCDEFGHIJKLMNXO" loses
// its O and fails on the X. With " " stored, typing a blank gives equal strings, and only the
// blank-password check in Matches refuses it.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordTest,
    testing::Values(
        PasswordCase{"FirstTry", "SECRET", {"SECRET\r"}, true, 1},
        PasswordCase{"LowerCase", "SECRET", {"secret\r"}, true, 1},
        PasswordCase{"ThirdTry", "SECRET", {"SECRE\r", "SECRETS\r", "Secret\r"}, true, 3},
        PasswordCase{"ThreeWrong", "SECRET", {"ONE\r", "TWO\r", "THREE\r"}, false, 3},
        PasswordCase{"BlanksCount", "SECRET", {"SECRET \r", " SECRET\r", "SEC RET\r"}, false, 3},
        PasswordCase{"EmptyStoredMatchesNothing", "", {"\r", "\r", "\r"}, false, 3},
        PasswordCase{"BlankStoredMatchesNothing", " ", {" \r", "\r", "\r"}, false, 3},
        PasswordCase{"FifteenAndASixteenth", "ABCDEFGHIJKLMNO", {"abcdefghijklmnoZ"}, true, 1},
        PasswordCase{"FifteenthWrong",
                     "ABCDEFGHIJKLMNO",
                     {"ABCDEFGHIJKLMNXO", "ABCDEFGHIJKLMNXO", "ABCDEFGHIJKLMNXO"},
                     false,
                     3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ValidateCallerTest, ValidatedCallTranscriptAndFarewell) {
  Answer({"SECRET\r"});
  EXPECT_EQ(Validate(), kExitValidated);
  const std::string& sent = fake.port.sent();
  EXPECT_TRUE(
      sent.starts_with("\r\n\r\n\r\nTornelle - Automatic Validation System\r\n\r\n"
                       "THE BOARD\r\nSOMEWHERE\r\n\r\n"
                       "Hello JOHN DOE...\r\n"
                       "You will have 3 chances ONLY!  Be careful with keystrokes.\r\n"
                       "\r\nPlease enter your password carefully: "))
      << sent;
  // Nothing follows the banner here, since SayGoodbye asks for a key only when HITANYKEY is "YES".
  EXPECT_TRUE(sent.ends_with("WELCOME\r\nTHE BOARD\r\nSOMEWHERE\r\n\r\n Tornelle; 1.15R \r\n\r\n"))
      << sent;
  EXPECT_NE(Local().find("Connection on 12-20-2026 at 14:03:00\r\n"), std::string::npos);
  EXPECT_NE(Local().find("\r\nValidation Successful - Displaying File..."), std::string::npos);
  EXPECT_EQ(Local().find("Tornelle; 1.15R"), std::string::npos) << "the banner is the caller's";
  EXPECT_TRUE(Local().ends_with("\r\nThanks for using Tornelle.\r\n\r\n"));
  EXPECT_FALSE(fake.ports.is_open());
  // Carrying out the ending closes the port, but DTR must not change on the way.
  EXPECT_TRUE(fake.port.dtr_changes().empty()) << "the caller stays on line";
  // The password prompt turns masking on, and it must not outlast the prompt.
  EXPECT_FALSE(run.dialogue.LocalMasked());
  // The whole screen was cleared before the farewell.
  std::string screen = run.screen.image().TextDump(run.screen.image().active_page());
  // Local() keeps the text shown during the run, while the screen image holds only what is visible
  // at the end; the same message is therefore found in one and not in the other.
  EXPECT_EQ(screen.find("Validation"), std::string::npos);
  EXPECT_NE(screen.find("Thanks for using Tornelle."), std::string::npos);
}

TEST_F(ValidateCallerTest, NotValidatedShowsTheOtherGoodbye) {
  Answer({"A\r", "B\r", "C\r"});
  EXPECT_EQ(Validate(), kExitNotValidated);
  // NotValidated ends its message with a line end of its own, so the file's text starts on a fresh
  // line.
  EXPECT_NE(Local().find("\r\nValidation Unsuccessful - Displaying File...\r\nSORRY\r\n"),
            std::string::npos);
  EXPECT_TRUE(fake.port.sent().ends_with(
      "SORRY\r\nTHE BOARD\r\nSOMEWHERE\r\n\r\n Tornelle; 1.15R \r\n\r\n"));
  EXPECT_EQ(Local().find("Thanks for using Tornelle."), std::string::npos);
}

// `changed` lists the only bytes of the drop file that may differ from before_; the test fails on
// a difference anywhere else, the board's tail included.
struct UpgradeCase {
  const char* name;
  bool sec_level_given;
  int16_t time_limit;
  std::array<bool, kFlagSets> flags_given;
  std::vector<std::pair<size_t, uint8_t>> changed;  // offset, new byte
  std::vector<const char*> shown;
  std::vector<const char*> not_shown;
};

constexpr const char* kSecMsg = "\r\nUpdating User's Security Level and Time Limit...";
constexpr const char* kFlagMsg = "\r\nUpdating User's Flags...";
constexpr const char* kWriteMsg = "\r\nUpdating EXITINFO.BBS...";

class UpgradeTest : public ValidateCallerTest, public testing::WithParamInterface<UpgradeCase> {};

TEST_P(UpgradeTest, OnlyTheAllowedBytesChange) {
  const UpgradeCase& c = GetParam();
  DoorConfig& config = run.Config;
  config.SecLevelGiven = c.sec_level_given;
  // 300 is 0x012C and needs both bytes of the field. It is stored low byte first: 0x2C at offset
  // 373 and 0x01 at 374.
  config.SECLEVEL = 300;
  config.TIMELIMIT = c.time_limit;
  config.TimeLimitGiven = c.time_limit != 0;
  config.FlagGiven = c.flags_given;
  // Upgrade looks at the single sets only when FlagsGiven is true, so it has to agree with the
  // array.
  config.FlagsGiven = c.flags_given[0] || c.flags_given[1] || c.flags_given[2] || c.flags_given[3];
  // Four different values, so that flags written to the wrong set show.
  config.NewFlags = {0xA1, 0xB2, 0xC3, 0xD4};
  Answer({"SECRET\r"});
  EXPECT_EQ(Validate(), kExitValidated);
  std::string expected = before_;
  for (const auto& [offset, value] : c.changed) {
    expected[offset] = static_cast<char>(value);
  }
  EXPECT_EQ(DropFile(), expected);
  for (const char* text : c.shown) {
    EXPECT_NE(Local().find(text), std::string::npos) << text;
  }
  for (const char* text : c.not_shown) {
    EXPECT_EQ(Local().find(text), std::string::npos) << text;
  }
}

// Upgrade reads TIMELIMIT only inside the security level's branch, so a limit of 90 without a
// level changes nothing, and a limit of 0 with a level leaves the limit's bytes alone. The flag
// sets lie in a row from offset 361: OnlyCFlag gives index 2 and so changes byte 363. With neither
// a level nor flags the file is not rewritten, and none of the three messages appears.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpgradeTest,
    testing::Values(
        UpgradeCase{"SecLevelAlone",
                    true,
                    0,
                    {},
                    {{373, 0x2C}, {374, 0x01}},
                    {kSecMsg, kWriteMsg},
                    {kFlagMsg}},
        UpgradeCase{"SecLevelAndTimeLimit",
                    true,
                    90,
                    {},
                    {{373, 0x2C}, {374, 0x01}, {435, 90}, {436, 0}},
                    {kSecMsg, kWriteMsg},
                    {kFlagMsg}},
        UpgradeCase{"TimeLimitAloneChangesNothing", false, 90, {}, {}, {}, {kSecMsg, kWriteMsg}},
        UpgradeCase{"OnlyCFlag",
                    false,
                    90,
                    {false, false, true, false},
                    {{363, 0xC3}},
                    {kFlagMsg, kWriteMsg},
                    {kSecMsg}},
        UpgradeCase{"EverySet",
                    true,
                    0,
                    {true, true, true, true},
                    {{361, 0xA1}, {362, 0xB2}, {363, 0xC3}, {364, 0xD4}, {373, 0x2C}, {374, 0x01}},
                    {kSecMsg, kFlagMsg, kWriteMsg},
                    {}},
        UpgradeCase{"NothingConfigured", false, 0, {}, {}, {}, {kSecMsg, kFlagMsg, kWriteMsg}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ValidateCallerTest, WrongPasswordNeverWritesTheDropFile) {
  // An upgrade is configured, so calling Upgrade after a wrong password would change the file.
  run.Config.SecLevelGiven = true;
  run.Config.SECLEVEL = 300;
  Answer({"A\r", "B\r", "C\r"});
  EXPECT_EQ(Validate(), kExitNotValidated);
  EXPECT_EQ(DropFile(), before_);
}

TEST_F(ValidateCallerTest, HitAnyKeyWaitsForOneLine) {
  run.Config.HITANYKEY = "YES";
  Answer({"SECRET\r"});
  caller.answers.push_back({"Hit Any Key...", "x\r"});
  EXPECT_EQ(Validate(), kExitValidated);
  // This prompt echoes plainly, unlike the password's, so the typed x and its carriage return come
  // back to the caller.
  EXPECT_TRUE(fake.port.sent().ends_with(" Tornelle; 1.15R \r\n\r\nHit Any Key...x\r"))
      << fake.port.sent();
}

TEST_F(ValidateCallerTest, NoConnection) {
  // Each pass needs its own platform and run, because an ending closes the port and adds to the
  // log. The empty dial string covers the log line without its " at " part.
  for (const char* dial : {"5551234", ""}) {
    FakePlatform other;
    tornelle::Run r(other.platform());
    r.Config.LOGPATH = "tn.log";
    r.ExitInfo.SetString(ExitInfoRecord::kUserName, 35, "JOHN DOE");
    r.ExitInfo.SetWord(ExitInfoRecord::kBaudRate, 2400);
    r.line.SetRemoteCaller(true);
    r.Call.DialString = dial;
    r.line.OpenPort(r.Platform.ports, PortDeviceName(r.Config));
    // ValidateCaller returns before the greeting, so nothing is sent. The exit code is the same as
    // after three wrong passwords; only the log line tells the two apart.
    EXPECT_EQ(ValidateAfter(r, CallState{.Connected = 0, .Attempts = 3}), kExitNotValidated);
    EXPECT_EQ(other.port.sent(), "");
    EXPECT_FALSE(other.ports.is_open());
    // The last tag in the log starts the outcome line; cutting there skips the header and the
    // line's date and time.
    EXPECT_EQ(
        other.dir.Read("tn.log").substr(other.dir.Read("tn.log").rfind("*TN*")),
        std::string("*TN* - NO CONNECT    - JOHN DOE") + (*dial ? " at 5551234" : "") + "\r\n");
    EXPECT_EQ(other.display.stream.find("Thanks"), std::string::npos);
  }
}

TEST_F(ValidateCallerTest, DuplicateRecordOnlyForAValidatedRemoteCaller) {
  struct Case {
    uint16_t baud;
    const char* typed;
    bool recorded;
  };
  // The local caller, at rate 0, is validated like the remote one but leaves no record.
  for (const Case& c :
       {Case{2400, "SECRET\r", true}, Case{2400, "WRONG\r", false}, Case{0, "SECRET\r", false}}) {
    FakePlatform other;
    tornelle::Run r(other.platform());
    r.Config = run.Config;
    r.Config.UserDirGiven = true;
    r.Config.USERDIR = "dupes.dat";
    r.ExitInfo = run.ExitInfo;
    r.ExitInfo.SetWord(ExitInfoRecord::kBaudRate, c.baud);
    r.line.SetRemoteCaller(c.baud != 0);
    r.ExpectedPassword = "SECRET";
    r.DuplicateRecord.Bytes = std::string(60, 'R');
    other.dir.Write("valid.txt", "WELCOME\r\n");
    other.dir.Write("invalid.txt", "SORRY\r\n");
    ScriptedPeer peer(other.port, other.keyboard, other.clock, "");
    // With rate 0 the caller sits at the console, so the peer is switched to its local side.
    peer.local = c.baud == 0;
    // Enough answers for three wrong tries; a right password uses only the first.
    for (int i = 0; i < 3; ++i) {
      peer.answers.push_back({kPrompt, c.typed});
    }
    r.line.OpenPort(r.Platform.ports, PortDeviceName(r.Config));
    int code = ValidateAfter(r, kConnected);
    EXPECT_EQ(code, c.recorded || c.baud == 0 ? kExitValidated : kExitNotValidated);
    EXPECT_EQ(other.dir.Read("dupes.dat"), c.recorded ? std::string(60, 'R') : "") << c.baud;
    EXPECT_FALSE(r.duplicates.IsOpen());
  }
}

// The validation recorded as a whole: the record, the upgrade and the line
// come before the goodbye, so whatever ends the run after them leaves them.
class RecordedValidationTest : public ValidateCallerTest {
 protected:
  RecordedValidationTest() {
    run.Config.UserDirGiven = true;
    run.Config.USERDIR = "dupes.dat";
    run.Config.SecLevelGiven = true;
    run.Config.SECLEVEL = 300;
    // Twelve characters for the number and 48 of filler make a 60-byte record. The seven digits
    // replace the first blanks and leave five behind them.
    run.DuplicateRecord.Bytes = std::string(12, ' ') + std::string(48, 'R');
    run.DuplicateRecord.Bytes.replace(0, 7, "5551234");
    // The base fixture has already filled before_, so this is the drop file as it should look
    // after an upgrade to level 300.
    upgraded_ = before_;
    upgraded_[373] = 0x2C;
    upgraded_[374] = 0x01;
  }
  std::string Dupes() const { return fake.dir.Read("dupes.dat"); }
  std::string upgraded_;
};

TEST_F(RecordedValidationTest, AllThreeComeBeforeTheGoodbyeInTheirOrder) {
  Answer({"SECRET\r"});
  EXPECT_EQ(Validate(), kExitValidated);
  EXPECT_EQ(Dupes(), run.DuplicateRecord.Bytes);
  EXPECT_EQ(DropFile(), upgraded_);
  EXPECT_EQ(LogLines(), std::vector<std::string>{"+ *TN* - VALIDATED     - JOHN DOE at 5551234"});
  // Upgrade shows this text just before it writes the drop file, and Validated shows the other one
  // only after RecordValidation has returned, so their positions give the order of the steps.
  const size_t written = Local().find("Updating EXITINFO.BBS...");
  const size_t goodbye = Local().find("Validation Successful - Displaying File...");
  EXPECT_NE(written, std::string::npos);
  EXPECT_LT(written, goodbye);
}

TEST_F(RecordedValidationTest, ASilentCallerAtTheLastKeyKeepsTheValidation) {
  // The last key is a wait that comes after the recording. No answer is queued for it, so the run
  // ends there on the time-out, and the log gets a second outcome line after the validated one.
  run.Config.HITANYKEY = "YES";
  run.Config.USERTIMEOUT = 20;
  Answer({"SECRET\r"});
  EXPECT_EQ(Validate(), kExitInactivity);
  EXPECT_EQ(Dupes(), run.DuplicateRecord.Bytes);
  EXPECT_EQ(DropFile(), upgraded_);
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"+ *TN* - VALIDATED     - JOHN DOE at 5551234",
                                                  "  *TN* - INACTIVITY    - JOHN DOE at 5551234"}));
}

TEST_F(RecordedValidationTest, ACallerWhoHangsUpAtTheLastKeyKeepsTheValidation) {
  run.Config.HITANYKEY = "YES";
  Answer({"SECRET\r"});
  // The scripted caller already listens through this hook. It is copied and called first, since
  // replacing it outright would leave the password prompt unanswered.
  auto caller_hears = fake.port.on_sent;
  fake.port.on_sent = [this, caller_hears](uint8_t byte) {
    caller_hears(byte);
    // True only once the prompt's last dot has gone out, so the carrier drops two seconds into the
    // wait for the key.
    if (fake.port.sent().ends_with("Hit Any Key...")) {
      fake.port.SetCarrierAt(fake.clock.Now() + Seconds(2), false);
    }
  };
  EXPECT_EQ(Validate(), kExitCarrierLost);
  EXPECT_EQ(Dupes(), run.DuplicateRecord.Bytes);
  EXPECT_EQ(DropFile(), upgraded_);
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"+ *TN* - VALIDATED     - JOHN DOE at 5551234",
                                                  "! *TN* - LOST CARRIER  - JOHN DOE at 5551234"}));
}

TEST_F(RecordedValidationTest, ANumberAnotherNodeRecordedMeanwhileEndsAsADuplicate) {
  // Written differently from the run's "5551234" but with the same digits, so the claim has to see
  // through the punctuation. It fails before Upgrade is reached, which leaves the drop file
  // unchanged.
  const std::string other = "(555) 1234  " + std::string(48, 'O');
  fake.dir.Write("dupes.dat", other);
  Answer({"SECRET\r"});
  EXPECT_EQ(Validate(), kExitPhoneDupe);
  EXPECT_EQ(Dupes(), other);
  EXPECT_EQ(DropFile(), before_);
  EXPECT_EQ(LogLines(), std::vector<std::string>{"# *TN* - PHONE DUPE    - JOHN DOE at 5551234"});
  EXPECT_EQ(fake.port.sent().find("WELCOME"), std::string::npos);
  EXPECT_NE(fake.port.sent().find("This Phone Number is already in use."), std::string::npos);
}

TEST_F(RecordedValidationTest, ADropFileThatCannotBeWrittenTakesTheRecordBack) {
  // The goodbye file is still there, so the run gets as far as claiming the number. Writing the
  // drop file then fails, and RecordValidation withdraws the claim; the earlier record must
  // survive that byte for byte.
  std::filesystem::remove(fake.dir.Path("exitinfo.bbs"));
  const std::string earlier = "5550000     " + std::string(48, 'E');
  fake.dir.Write("dupes.dat", earlier);
  Answer({"SECRET\r"});
  EXPECT_EQ(Validate(), kExitFileMissing);
  EXPECT_EQ(Dupes(), earlier);
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"! *TN* - ABORTED       - JOHN DOE at 5551234",
                                                  "  *TN* - ERR : exitinfo.bbs"}));
}

// The log is the operator's account of the runs, not part of the
// validation: a line it does not take is dropped with a notice, and the
// caller keeps the upgrade with the number recorded.
TEST_F(RecordedValidationTest, ALogThatDoesNotTakeTheLineLeavesTheValidationStanding) {
  // The log's directory does not exist, so WriteLog fails; LogValidated shows the reason and lets
  // the run go on.
  run.Config.LOGPATH = "gone/tn.log";
  Answer({"SECRET\r"});
  EXPECT_EQ(Validate(), kExitValidated);
  EXPECT_NE(Local().find("Log line not written: "), std::string::npos);
  EXPECT_EQ(DropFile(), upgraded_);
  EXPECT_EQ(Dupes(), run.DuplicateRecord.Bytes);
}

TEST_F(RecordedValidationTest, AMissingGoodbyeFileIsFoundBeforeAnythingIsRecorded) {
  // RequireGoodbye stops the run before RecordValidation is called, so there is no claim to
  // withdraw. The exit code is the one a failed drop file gives, but the abort lines name this
  // file.
  run.Config.VALIDGOODBYE = "gone.txt";
  Answer({"SECRET\r"});
  EXPECT_EQ(Validate(), kExitFileMissing);
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"! *TN* - ABORTED       - JOHN DOE at 5551234",
                                                  "  *TN* - ERR : gone.txt"}));
  EXPECT_EQ(DropFile(), before_);
  EXPECT_EQ(Dupes(), "");
}

}  // namespace
}  // namespace tornelle
