// Whole runs of the door on the fake platform, one for every way a run can
// end: the simulated modem and the scripted caller sit on the far end of the
// line, on the virtual clock. Each test checks the exit code, what the caller
// heard, the commands the modem took, the DTR changes, and every file the
// run leaves behind.
#include "sim/scenario.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "call/door.h"
#include "platform/testing/fake_platform.h"
#include "run/ending.h"
#include "run/exit_info.h"
#include "support/timing.h"
#include "testing/simulated_line.h"
#include "testing/typical_board.h"

namespace tornelle {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// The board, the first call and the call-back of a validated run.
constexpr auto& kConfig = kTypicalBoardConfig;
constexpr auto& kFirstCall = kTypicalFirstCall;
// The call-back answers at the first attempt.
const std::string kValidCallBack =
    std::string("dial 5551234 connect 2400 after 6s\n") + kTypicalCallBackScript;

constexpr char kLogHeader[] =
    "\r\n"
    "     %%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%\r\n"
    "     %%% Tornelle 1.15R  Log File % 12-20 % 14:03 %%%\r\n"
    "     %%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%\r\n"
    "\r\n";

constexpr char kBadListHeader[] = "%%% Tornelle 1.15R  -  Bad Number Control File %%%\r\n";

// The drop file image with bytes from `offset` on replaced by `bytes`.
std::string Patched(std::string image, size_t offset, std::string_view bytes) {
  image.replace(offset, bytes.size(), bytes);
  return image;
}

std::string Word(uint16_t value) {
  return {static_cast<char>(value & 0xff), static_cast<char>(value >> 8)};
}

class WholeRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteTypicalBoard(fake.dir);
    drop_file_ = TypicalCallerDropFile();
    ASSERT_EQ(drop_file_.size(), ExitInfoRecord::kSize);
  }

  /// Adds configuration lines behind the base configuration.
  void Configure(const std::string& lines) {
    fake.dir.Write("tn.cfg", std::string(kConfig) + lines);
  }

  /// Makes the drop file a local logon (baud rate 0).
  void MakeLocal() {
    drop_file_ = Patched(drop_file_, ExitInfoRecord::kBaudRate, Word(0));
    fake.dir.Write("exitinfo.bbs", drop_file_);
  }

  /// Runs the door with the caller behind the simulated modem.
  int Call(const std::string& scenario_text, const std::vector<std::string>& args = {}) {
    Build(scenario_text);
    line_->Start();
    return RunDoor(fake.platform(), args);
  }

  /// Runs the door in local mode with the caller at the console.
  int CallAtConsole(const std::string& scenario_text) {
    Build(scenario_text);
    line_->StartAtConsole(fake.display, fake.keyboard);
    return RunDoor(fake.platform(), {});
  }

  void Build(const std::string& scenario_text) {
    sim::Scenario scenario;
    std::string error;
    ASSERT_TRUE(sim::ParseScenario(scenario_text, &scenario, &error)) << error;
    line_ = std::make_unique<SimulatedLine>(fake.clock, fake.port, scenario);
  }

  /// What the caller heard on the first call and on the call-back.
  std::string FirstCall() const { return Heard(0); }
  std::string CallBack() const { return Heard(1); }
  std::string Heard(size_t call) const {
    const auto& calls = line_->caller().calls();
    return call < calls.size() ? calls[call] : std::string();
  }

  /// The log as it must be: the header block and these lines, each of
  /// which gets the date and time of the run and a line end.
  static std::string LogOf(const std::vector<std::string>& lines, const std::string& time = "14:03",
                           const std::string& header = kLogHeader) {
    std::string log = header;
    for (const std::string& line : lines) {
      log += line.substr(0, 1) + " 12-20 " + time + " *TN*" + line.substr(1) + "\r\n";
    }
    return log;
  }
  std::string Log() const { return fake.dir.Read("tn.log"); }

  /// The DTR changes as a string of 0 and 1.
  std::string Dtr() const {
    std::string changes;
    for (const auto& change : fake.port.dtr_changes()) changes += change.on ? '1' : '0';
    return changes;
  }

  /// The drop file after a validation with the base configuration:
  /// security level 50, time limit 90, flag A bit 8 set, flag C all set.
  std::string Upgraded() const {
    std::string image = Patched(drop_file_, ExitInfoRecord::kSecurityLevel, Word(50));
    image = Patched(image, ExitInfoRecord::kTimeLimit, Word(90));
    image = Patched(image, ExitInfoRecord::kFlags, "\x81\x80\xff\xff");
    return image;
  }

  /// The duplicate-number record of the caller whose field holds the
  /// digits of `number` (the door writes the ten digits of the number it
  /// called; earlier versions wrote those of the number as chosen).
  std::string DuplicateRecord(const std::string& number) const {
    std::string digits;
    for (char c : number) {
      if (c >= '0' && c <= '9') digits += c;
    }
    std::string record = (digits + std::string(12, ' ')).substr(0, 12);
    record += drop_file_.substr(ExitInfoRecord::kUserName, 36);
    record += "12-20-26";
    record += drop_file_.substr(ExitInfoRecord::kUserRecordNumber, 2);
    record += std::string(2, '\0');
    return record;
  }

  FakePlatform fake;
  std::string drop_file_;
  std::unique_ptr<SimulatedLine> line_;
};

// ---- exit code 0 ----

TEST_F(WholeRunTest, RemoteCallerIsCalledBackValidatedAndLeftOnLine) {
  const std::string earlier = DuplicateRecord("555-0000");
  fake.dir.Write("dupes.dat", earlier);
  EXPECT_EQ(Call(std::string(kFirstCall) + kValidCallBack), kExitValidated);

  EXPECT_THAT(FirstCall(), StartsWith("\r\nTornelle 1.15R \r\n"));
  EXPECT_THAT(FirstCall(), HasSubstr("\r\nI have two phone numbers for you:\r\n"
                                     "\r\n<1> 555-1234\r\n<2> 555-9876\r\n"
                                     "<A> Abort Validation Procedure\r\n<E> Edit Phone #\r\n"
                                     "\r\nSelect a Phone Number or Option: <1,2,A,E>: "));
  EXPECT_THAT(FirstCall(), HasSubstr("\r\n\r\nWill I need to dial a 1- to call you from "
                                     "Springfield? <Y/N>"));
  EXPECT_THAT(FirstCall(), HasSubstr("\r\nPrepare for an incoming call to your system.  If your "
                                     "modem\r\nwill not auto-answer then when you see the word "
                                     "RING on your screen\r\ntype ATA and hit your <ENTER> "
                                     "key....\r\n\r\nWhen you are ready to start, Press <ENTER>."));
  EXPECT_THAT(FirstCall(), EndsWith("\r\n\r\nClick!"));
  EXPECT_EQ(CallBack(),
            "\r\n\r\n\r\nTornelle - Automatic Validation System\r\n\r\n"
            "The Test Board\r\nOpen all night\r\n\r\n"
            "Hello John Smith...\r\n"
            "You will have 3 chances ONLY!  Be careful with keystrokes.\r\n"
            // The Enter that ends the password is echoed masked too.
            "\r\nPlease enter your password carefully: *******"
            "You are validated.\r\nEnjoy the board!\r\n"
            "The Test Board\r\nOpen all night\r\n\r\n"
            " Tornelle; 1.15R \r\n\r\n"
            "Hit Any Key...\r");
  EXPECT_TRUE(line_->caller().online());  // the port is closed without a hang-up

  EXPECT_THAT(line_->Commands(), ElementsAre("ATH1", "ATH0", "ATZ", "ATE1V1X4", "ATDT5551234"));
  EXPECT_EQ(line_->modem().line_rate(), 2400);
  EXPECT_EQ(Dtr(), "010101");  // the line released twice, once more before dialling

  EXPECT_EQ(fake.dir.Read("exitinfo.bbs"), Upgraded());
  EXPECT_EQ(Log(), LogOf({"+ - VALIDATED     - John Smith at 5551234"}));
  EXPECT_EQ(fake.dir.Read("dupes.dat"), earlier + DuplicateRecord("217-555-1234"));
  EXPECT_EQ(fake.dir.Read("bad.txt"), kBadListHeader);
  EXPECT_THAT(fake.display.stream, HasSubstr("\r\nThanks for using Tornelle.\r\n\r\n"));
}

TEST_F(WholeRunTest, NewNumberTypedWithEditPhoneTwoReachesTheDropFile) {
  EXPECT_EQ(Call(R"(
dial 555-4321 connect 2400 after 6s
script first-call
  expect "Select a Phone Number or Option: "
  send "e\r"
  expect "Enter New Phone Number: "
  send "555-4321\r"
  expect "Is this correct? "
  send "y\r"
  expect "<Y/N>"
  send "N\r"
  expect "Press <ENTER>."
  send "\r"
end
script call-back
  expect "Please enter your password carefully: "
  send "SECRET\r"
  expect "Hit Any Key..."
  send "\r"
end
)"),
            kExitValidated);

  EXPECT_THAT(FirstCall(), HasSubstr("\r\nYou entered 555-4321\r\nIs this correct? y\r"
                                     "\r\nYour DATA Phone number will be changed permanently to "
                                     "217-555-4321"));
  EXPECT_THAT(line_->Dialled(), ElementsAre("T5554321"));
  EXPECT_EQ(fake.dir.Read("exitinfo.bbs"), Patched(Upgraded(), ExitInfoRecord::kDataPhone,
                                                   "\x0c"
                                                   "217-555-4321"));
  EXPECT_EQ(Log(), LogOf({"+ - VALIDATED     - John Smith at 5554321"}));
  EXPECT_EQ(fake.dir.Read("dupes.dat"), DuplicateRecord("217-555-4321"));
}

// A caller who types terminal control sequences at the menu and as a new
// number, with a name and a home number on file that hold some too: the
// caller gets every byte back as typed, while the operator's stream shows
// them as glyphs and keeps only the door's own line ends and the goodbye
// file's colours.
TEST_F(WholeRunTest, ControlSequencesFromTheCallerReachTheLocalStreamAsGlyphs) {
  drop_file_ = Patched(drop_file_, ExitInfoRecord::kUserName, "\x0dJohn\x1b[8mSmith");
  drop_file_ = Patched(drop_file_, ExitInfoRecord::kHomePhone, "\a555\x1b[2J");
  fake.dir.Write("exitinfo.bbs", drop_file_);
  const std::string goodbye = "\x1b[1;32mYou are validated.\x1b[0m\r\n";
  fake.dir.Write("valid.txt", goodbye);
  EXPECT_EQ(Call(R"(
script first-call
  expect "Select a Phone Number or Option: "
  send "\e]0;X\x07\r"
  expect "Select a Phone Number or Option: "
  send "e\r"
  expect "Enter New Phone Number: "
  send "\x9b2J\e]52;c;eA==\x07\r"
  expect "Is this correct? "
  send "y\r"
  expect "Enter New Phone Number: "
  send "555-1234\r"
  expect "Is this correct? "
  send "y\r"
  expect "<Y/N>"
  send "N\r"
  expect "Press <ENTER>."
  send "\r"
end
)" + std::string(kValidCallBack)),
            kExitValidated);

  EXPECT_THAT(FirstCall(), HasSubstr("\r\nYou entered \2332J\x1b]52;C;EA==\a\r\n"));
  const std::string shown = fake.display.utf8;
  EXPECT_THAT(shown, HasSubstr("- John←[8mSmith  Springfield"));
  EXPECT_THAT(shown, HasSubstr("\r\n<2> 555←[2J\r\n"));
  EXPECT_THAT(shown, HasSubstr("<1,2,A,E>: ←]0;X•\r"));
  EXPECT_THAT(shown, HasSubstr("Enter New Phone Number: ¢2J←]52;c;eA==•\r"));
  EXPECT_THAT(shown, HasSubstr("\r\nYou entered ¢2J←]52;C;EA==•\r\n"));
  EXPECT_THAT(shown, HasSubstr("Calling John←[8mSmith at "));
  EXPECT_THAT(shown, HasSubstr("Hello John←[8mSmith...\r\n"));
  EXPECT_THAT(shown, HasSubstr(goodbye));
  std::string rest = shown;
  for (const std::string colour : {"\x1b[1;32m", "\x1b[0m"}) {
    rest.erase(rest.find(colour), colour.size());
  }
  for (char c : rest) {
    const auto code = static_cast<uint8_t>(c);
    EXPECT_TRUE((code >= 32 && code != 127) || c == '\r' || c == '\n') << int{code};
  }
  EXPECT_EQ(Log(), LogOf({"+ - VALIDATED     - John?[8mSmith at 5551234"}));
}

TEST_F(WholeRunTest, LocalOperatorIsValidatedWithoutDiallingOrDuplicateRecord) {
  MakeLocal();
  EXPECT_EQ(CallAtConsole(R"(
script first-call
  expect "Select a Phone Number or Option: <1,2,A,E>: "
  send "1\r"
  expect "? <Y/N>"
  send "N\r"
  expect "Press <ENTER>."
  send "\r"
  expect "Please enter your password carefully: "
  send "Secret\r"
  expect "Hit Any Key..."
  send "\r"
end
)"),
            kExitValidated);

  EXPECT_THAT(fake.display.stream, HasSubstr("Initializing Modem using  0 baud.\r\n* LOCAL *\r\n"));
  EXPECT_THAT(fake.display.stream, HasSubstr("Please enter your password carefully: ******"));
  EXPECT_THAT(fake.display.stream, Not(HasSubstr("Calling ")));
  EXPECT_THAT(line_->Dialled(), IsEmpty());
  // Everything the door sends goes to the idle modem; its commands are these.
  std::vector<std::string> commands;
  for (const std::string& line : line_->Commands()) {
    if (line.starts_with("AT")) commands.push_back(line);
  }
  EXPECT_THAT(commands, ElementsAre("ATH1", "ATH0", "ATZ", "ATE1V1X4", "ATH1"));
  EXPECT_EQ(Dtr(), "0101");  // the two hang-ups of the line release only

  std::string upgraded = Patched(Upgraded(), ExitInfoRecord::kBaudRate, Word(0));
  EXPECT_EQ(fake.dir.Read("exitinfo.bbs"), upgraded);
  EXPECT_EQ(Log(), LogOf({"+ - VALIDATED     - John Smith at 5551234"}));
  EXPECT_TRUE(fake.dir.Exists("dupes.dat"));
  EXPECT_EQ(fake.dir.Read("dupes.dat"), "");
}

// A modem that ignores DTR still leaves the call for the escape sequence
// and hangs up on the on-hook command; the call-back then goes on as usual.
TEST_F(WholeRunTest, ModemThatIgnoresDtrIsHungUpWithTheEscapeAndCallsBack) {
  EXPECT_EQ(Call("dtr-mode 0\n" + std::string(kFirstCall) + kValidCallBack), kExitValidated);

  EXPECT_THAT(FirstCall(), EndsWith("Click!ATH1\r\nATH0\r\n+++"));
  EXPECT_THAT(line_->Commands(), ElementsAre("ATH0", "ATZ", "ATE1V1X4", "ATDT5551234"));
  const auto escape = line_->events().Find("ESCAPE");
  const auto hang_up = line_->events().Find("HANGUP");
  EXPECT_EQ(escape.size(), 1u);
  EXPECT_EQ(hang_up.size(), 1u);
  EXPECT_THAT(CallBack(), HasSubstr("Please enter your password carefully: "));
  EXPECT_EQ(fake.dir.Read("exitinfo.bbs"), Upgraded());
  EXPECT_EQ(Log(), LogOf({"+ - VALIDATED     - John Smith at 5551234"}));
}

// ---- exit code 1 ----

TEST_F(WholeRunTest, MissingGoodbyeFileAfterTheRightPasswordAbortsWithoutUpgrade) {
  std::filesystem::remove(fake.dir.Path("valid.txt"));
  EXPECT_EQ(Call(std::string(kFirstCall) + kValidCallBack), kExitFileMissing);

  EXPECT_THAT(CallBack(),
              HasSubstr("Please enter your password carefully: *******"
                        "\x07\r\nTornelle is aborting... Please notify the Sysop.\r\n"));
  EXPECT_THAT(fake.display.stream, HasSubstr("\r\nCould not open valid.txt - aborting run.\r\n"));
  EXPECT_EQ(fake.dir.Read("exitinfo.bbs"), drop_file_);
  EXPECT_EQ(Log(), LogOf({"! - ABORTED       - John Smith at 5551234", "  - ERR : valid.txt"}));
  EXPECT_EQ(fake.dir.Read("dupes.dat"), "");
}

// A modem that ignores DTR and has its escape turned off keeps the first
// caller on line whatever the door does: nothing is dialled, though a dial
// would connect to a caller who knows the password.
TEST_F(WholeRunTest, ModemThatKeepsTheFirstCallUpEndsTheRunBeforeAnyDial) {
  EXPECT_EQ(Call("dtr-mode 0\nregister S2=200\n" + std::string(kFirstCall) + kValidCallBack),
            kExitLineNotHungUp);

  EXPECT_THAT(FirstCall(), EndsWith("Click!ATH1\r\nATH0\r\n+++ATH0\r\n"
                                    "\a\r\nTornelle is aborting... Please notify the Sysop.\r\n"));
  EXPECT_TRUE(line_->caller().online());
  EXPECT_THAT(line_->Dialled(), IsEmpty());
  EXPECT_THAT(line_->events().Find("DIAL"), IsEmpty());
  EXPECT_THAT(fake.display.stream, HasSubstr("\r\nThe line did not hang up - aborting run.\r\n"));
  EXPECT_EQ(fake.dir.Read("exitinfo.bbs"), drop_file_);
  EXPECT_EQ(Log(), LogOf({"! - ABORTED       - John Smith at 5551234",
                          "  - ERR : the line did not hang up (carrier stayed)"}));
  EXPECT_EQ(fake.dir.Read("dupes.dat"), "");
}

// ---- exit code 2 ----

TEST_F(WholeRunTest, ThreeWrongPasswordsAreNotValidated) {
  EXPECT_EQ(Call(std::string(kFirstCall) + R"(
dial 5551234 connect 2400 after 6s
script call-back
  expect "Please enter your password carefully: "
  send "guess\r"
  expect "Please enter your password carefully: "
  send "secrets\r"
  expect "Please enter your password carefully: "
  send "SECRE\r"
  expect "Hit Any Key..."
  send "\r"
end
)"),
            kExitNotValidated);

  EXPECT_THAT(CallBack(), HasSubstr("\r\nPlease enter your password carefully: ******"
                                    "\r\nPlease enter your password carefully: ********"
                                    "\r\nPlease enter your password carefully: ******"
                                    "Sorry, that was not right.\r\n"
                                    "The Test Board\r\nOpen all night\r\n\r\n"
                                    " Tornelle; 1.15R \r\n\r\nHit Any Key..."));
  EXPECT_THAT(line_->Dialled(), ElementsAre("T5551234"));
  EXPECT_EQ(fake.dir.Read("exitinfo.bbs"), drop_file_);
  EXPECT_EQ(Log(), LogOf({"  - NOT VALIDATED - John Smith at 5551234"}));
  EXPECT_EQ(fake.dir.Read("dupes.dat"), "");
}

TEST_F(WholeRunTest, BusyOnEveryAttemptEndsAsNoConnectAfterThreeDials) {
  EXPECT_EQ(Call(std::string(kFirstCall) + "dial 5551234 busy after 3s\n"), kExitNotValidated);

  EXPECT_THAT(line_->Dialled(), ElementsAre("T5551234", "T5551234", "T5551234"));
  EXPECT_THAT(line_->Commands(),
              ElementsAre("ATH1", "ATH0", "ATZ", "ATE1V1X4", "ATDT5551234", "ATH1", "ATH0",
                          "ATDT5551234", "ATH1", "ATH0", "ATDT5551234", "ATH1", "ATH0"));
  // Two hang-ups release the line; then every attempt has one before its
  // dial command and two in the line release after it.
  EXPECT_EQ(Dtr(), "0101" + std::string("010101") + "010101" + "010101");
  const auto& dtr = fake.port.dtr_changes();
  for (size_t i = 1; i < dtr.size(); ++i) {
    EXPECT_GE(dtr[i].at - dtr[i - 1].at, TicksToDuration(18));  // the one-second wait
  }
  EXPECT_THAT(fake.display.stream, HasSubstr("Calling John Smith at 5551234 : Attempt # 3 "));
  EXPECT_THAT(CallBack(), IsEmpty());
  EXPECT_EQ(fake.dir.Read("exitinfo.bbs"), drop_file_);
  EXPECT_EQ(Log(), LogOf({"  - NO CONNECT    - John Smith at 5551234"}));
  EXPECT_EQ(fake.dir.Read("dupes.dat"), "");
}

// ---- exit codes 3, 6 and 13: the run ends before the caller hears a word ----

TEST_F(WholeRunTest, MissingSysopNameEndsWithThreeBeforeThePortIsOpened) {
  fake.dir.Write("tn.cfg", "LOGPATH tn.log\r\nUSERDIR dupes.dat\r\n");
  EXPECT_EQ(Call(kFirstCall), kExitNoSysopName);
  EXPECT_THAT(FirstCall(), IsEmpty());
  EXPECT_TRUE(fake.ports.opened.empty());
  EXPECT_THAT(line_->Commands(), IsEmpty());
  EXPECT_EQ(Dtr(), "");
  // The log header is composed with the title, after the configuration.
  EXPECT_EQ(Log(), LogOf({"! - ABORTED       - ", "  - ERR : SysopName missing in tn.cfg"}, "14:03",
                         "\r\n     " + std::string(48, '%') + "\r\n     \r\n     " +
                             std::string(48, '%') + "\r\n\r\n"));
  EXPECT_EQ(fake.dir.Read("exitinfo.bbs"), drop_file_);
  EXPECT_FALSE(fake.dir.Exists("dupes.dat"));
}

TEST_F(WholeRunTest, PortThatWillNotOpenEndsWithSix) {
  fake.ports.refuse = "no such device";
  EXPECT_EQ(Call(kFirstCall), kExitNoFossil);
  EXPECT_THAT(FirstCall(), IsEmpty());
  EXPECT_THAT(fake.display.stream, HasSubstr("Tornelle could not Initialize FOSSIL driver."));
  EXPECT_EQ(Dtr(), "");
  EXPECT_EQ(Log(), LogOf({"! - ABORTED       - ", "  - ERR : NO FOSSIL"}));
  EXPECT_EQ(fake.dir.Read("exitinfo.bbs"), drop_file_);
  EXPECT_FALSE(fake.dir.Exists("dupes.dat"));
  EXPECT_FALSE(fake.dir.Exists("bad.txt"));
}

TEST_F(WholeRunTest, TwoWordsOnTheCommandLineEndWithThirteen) {
  EXPECT_EQ(Call(kFirstCall, {"tn.cfg", "more.cfg"}), kExitCommandLine);
  EXPECT_THAT(fake.display.stream,
              HasSubstr("\r\nInvalid # of Command Line Arguments... Aborting\r\n"));
  EXPECT_THAT(FirstCall(), IsEmpty());
  EXPECT_TRUE(fake.ports.opened.empty());
  EXPECT_FALSE(fake.dir.Exists("tn.log"));
  EXPECT_EQ(fake.dir.Read("exitinfo.bbs"), drop_file_);
}

// ---- exit code 4 ----

TEST_F(WholeRunTest, NumberAlreadyOnFileIsRefusedWithFour) {
  const std::string dupes = DuplicateRecord("555-9876") + DuplicateRecord("555-1234");
  fake.dir.Write("dupes.dat", dupes);
  EXPECT_EQ(Call(kFirstCall), kExitPhoneDupe);

  EXPECT_THAT(FirstCall(),
              EndsWith("\r\nThis Phone Number is already in use.  Please leave a note to\r\n"
                       "the Sysop informing him if there is a problem.\r\n"
                       "\r\nReturning you to the BBS...\r\n"));
  EXPECT_THAT(line_->Commands(), IsEmpty());
  EXPECT_EQ(Dtr(), "");
  EXPECT_TRUE(line_->caller().online());
  EXPECT_EQ(Log(), LogOf({"# - PHONE DUPE    - John Smith at 555-1234"}));
  EXPECT_EQ(fake.dir.Read("dupes.dat"), dupes);
  EXPECT_EQ(fake.dir.Read("exitinfo.bbs"), drop_file_);
  EXPECT_FALSE(fake.dir.Exists("bad.txt"));  // the bad-number check comes later
}

// ---- exit code 5 ----

TEST_F(WholeRunTest, CallerWhoAbortsAtTheMenuEndsWithFive) {
  EXPECT_EQ(Call(R"(
script first-call
  expect "Select a Phone Number or Option: "
  send "a\r"
end
)"),
            kExitUserAbort);
  EXPECT_THAT(FirstCall(), EndsWith("<1,2,A,E>: a\r\r\n\r\n\r\nReturning you to the BBS...\r\n"));
  EXPECT_THAT(line_->Commands(), IsEmpty());
  EXPECT_EQ(Dtr(), "");
  EXPECT_EQ(Log(), LogOf({"* - USER ABORT    - John Smith"}));
  EXPECT_EQ(fake.dir.Read("exitinfo.bbs"), drop_file_);
  EXPECT_FALSE(fake.dir.Exists("dupes.dat"));
}

// ---- exit code 7 ----

TEST_F(WholeRunTest, RefusedLongDistanceCallerHearsTheGoodbyeAndStaysOnLine) {
  Configure("LONGDISTANCE NOLDCALL\r\n");
  EXPECT_EQ(Call(R"(
script first-call
  expect "Select a Phone Number or Option: "
  send "2\r"
  expect "<Y/N>"
  send "y\r"
end
)"),
            kExitLongDistance);

  EXPECT_THAT(FirstCall(),
              EndsWith("Springfield? <Y/N>y\rNo long distance call-backs tonight.\r\n"));
  EXPECT_THAT(fake.display.stream,
              HasSubstr("\r\nLong Distance Checking enabled - informing user..."));
  EXPECT_THAT(line_->Commands(), IsEmpty());
  EXPECT_EQ(Dtr(), "");
  EXPECT_TRUE(line_->caller().online());
  EXPECT_EQ(Log(), LogOf({"  - LONG DISTANCE - John Smith at 15559876"}));
  EXPECT_EQ(fake.dir.Read("exitinfo.bbs"), drop_file_);
  EXPECT_EQ(fake.dir.Read("dupes.dat"), "");
  EXPECT_EQ(fake.dir.Read("bad.txt"), kBadListHeader);
}

// The clock stands at 14:03, strictly between LDSTOP and LDSTART: the call
// window is shut, and a caller who needs a 1 is refused as with NOLDCALL.
TEST_F(WholeRunTest, ShutCallWindowRefusesALongDistanceCallBack) {
  Configure("LONGDISTANCE LDCALL\r\nLDSTART 2200\r\nLDSTOP 800\r\n");
  EXPECT_EQ(Call(R"(
script first-call
  expect "Select a Phone Number or Option: "
  send "2\r"
  expect "<Y/N>"
  send "y\r"
end
)"),
            kExitLongDistance);
  EXPECT_THAT(FirstCall(),
              EndsWith("Springfield? <Y/N>y\rNo long distance call-backs tonight.\r\n"));
  EXPECT_THAT(fake.display.stream, HasSubstr("<F1>Chat <F2>DOS"));
  EXPECT_THAT(fake.display.stream, HasSubstr("\xFE 2 s \r\n")) << "the window's mark, not LDCALL's";
  EXPECT_THAT(line_->Commands(), IsEmpty());
  EXPECT_TRUE(line_->caller().online());
  EXPECT_EQ(Log(), LogOf({"  - LONG DISTANCE - John Smith at 15559876"}));
}

// ---- exit code 8 ----

TEST_F(WholeRunTest, SilentCallerIsDroppedForInactivity) {
  EXPECT_EQ(Call(R"(
script first-call
  expect "Select a Phone Number or Option: "
end
)"),
            kExitInactivity);
  EXPECT_THAT(FirstCall(), EndsWith("Select a Phone Number or Option: <1,2,A,E>: "));
  EXPECT_EQ(Dtr(), "01");
  EXPECT_FALSE(line_->caller().online());  // the DTR drop hung the modem up
  EXPECT_THAT(line_->Commands(), IsEmpty());
  EXPECT_GE(fake.clock.Now(), Seconds(60));
  EXPECT_EQ(Log(), LogOf({"  - INACTIVITY    - John Smith"}, "14:04"));
  EXPECT_EQ(fake.dir.Read("exitinfo.bbs"), drop_file_);
}

// ---- exit code 9 ----

TEST_F(WholeRunTest, CarrierLostAtTheMenuEndsWithNine) {
  EXPECT_EQ(Call(R"(
script first-call
  expect "Select a Phone Number or Option: "
  drop
end
)"),
            kExitCarrierLost);
  EXPECT_THAT(fake.display.stream, HasSubstr("Carrier Lost... Aborting."));
  EXPECT_EQ(Dtr(), "01");
  EXPECT_THAT(line_->Commands(), IsEmpty());
  EXPECT_EQ(Log(), LogOf({"! - LOST CARRIER  - John Smith"}));
  EXPECT_EQ(fake.dir.Read("exitinfo.bbs"), drop_file_);
  EXPECT_FALSE(fake.dir.Exists("dupes.dat"));
}

// ---- exit codes 10 and 11 ----

TEST_F(WholeRunTest, VoiceAnswerLocksTheNumberOutAndTheNextRunIsRefused) {
  fake.dir.Write("bad.txt", "900\r\n");
  EXPECT_EQ(Call(std::string(kFirstCall) + "dial 5551234 voice after 8s\n"), kExitVoice);

  EXPECT_THAT(line_->Dialled(), ElementsAre("T5551234"));
  EXPECT_THAT(fake.display.stream, HasSubstr("VOICE Connection... Aborting with Lockout.\r\n"));
  EXPECT_THAT(CallBack(), IsEmpty());
  // No bell and no notice: the voice at the other end hears nothing.
  EXPECT_THAT(fake.port.sent(), Not(HasSubstr("Tornelle is aborting")));
  EXPECT_EQ(Dtr(), "01010101");  // hung up on the voice, as the last thing
  EXPECT_EQ(Log(), LogOf({"! - ABORTED       - John Smith at 5551234",
                          "  - ERR : Voice Connection - 555-1234"}));
  EXPECT_EQ(fake.dir.Read("bad.txt"), "900\r\n217-555-1234\r\n");
  EXPECT_EQ(fake.dir.Read("exitinfo.bbs"), drop_file_);
  EXPECT_EQ(fake.dir.Read("dupes.dat"), "");

  // The caller calls again and picks the same number.
  const std::string log_before = Log();
  FakePlatform again;
  again.dir.Write("tn.cfg", kConfig);
  again.dir.Write("exitinfo.bbs", drop_file_);
  again.dir.Write("bad.txt", fake.dir.Read("bad.txt"));
  sim::Scenario scenario;
  std::string error;
  ASSERT_TRUE(sim::ParseScenario(kFirstCall, &scenario, &error)) << error;
  SimulatedLine line(again.clock, again.port, scenario);
  line.Start();
  EXPECT_EQ(RunDoor(again.platform(), {}), kExitBadNumber);

  EXPECT_THAT(line.caller().transcript(),
              EndsWith("<1,2,A,E>: 1\r\r\n"
                       "\r\nYour number has been flagged as a BAD number...\r\n"
                       "\x07\r\nTornelle is aborting... Please notify the Sysop.\r\n"));
  EXPECT_THAT(line.Commands(), IsEmpty());
  EXPECT_TRUE(again.port.dtr_changes().empty());
  EXPECT_EQ(again.dir.Read("tn.log"), LogOf({"! - ABORTED       - John Smith at 555-1234",
                                             "  - ERR : Bad Number Detection"}));
  EXPECT_EQ(again.dir.Read("bad.txt"), "900\r\n217-555-1234\r\n");
  EXPECT_EQ(again.dir.Read("exitinfo.bbs"), drop_file_);
  EXPECT_EQ(again.dir.Read("dupes.dat"), "");
}

// ---- the caller loses carrier at each question in turn ----

struct LostAt {
  std::string name;
  std::string question;  // the last thing the caller heard
  std::string scenario;
  std::string number;   // " at " and the number in the log line, if known yet
  bool validated;       // the validation was recorded before the question
  bool masked = false;  // the operator's screen masks during password entry
};

// The first-call script up to `question`, then the caller hangs up.
std::string DropAfter(const std::vector<std::string>& steps) {
  std::string script = "script first-call\n";
  for (const std::string& step : steps) script += "  " + step + "\n";
  return script + "  drop\nend\n";
}

const LostAt kLostAt[] = {
    {"Menu", "Select a Phone Number or Option: ",
     DropAfter({R"(expect "Select a Phone Number or Option: ")"}), "", false},
    {"LongDistanceQuestion", "Springfield? <Y/N>",
     DropAfter(
         {R"(expect "Select a Phone Number or Option: ")", R"(send "1\r")", R"(expect "<Y/N>")"}),
     " at 555-1234", false},
    {"PressEnter", "Press <ENTER>.",
     DropAfter({R"(expect "Select a Phone Number or Option: ")", R"(send "1\r")",
                R"(expect "<Y/N>")", R"(send "N\r")", R"(expect "Press <ENTER>.")"}),
     " at 5551234", false},
    {"Password", "Please enter your password carefully: ", std::string(kFirstCall) + R"(
script call-back
  expect "Please enter your password carefully: "
  drop
end
)",
     " at 5551234", false, true},
    // The validation is recorded before the closing lines, so a caller who
    // hangs up at the last pause keeps the upgrade, and the number its record.
    {"HitAnyKey", "Hit Any Key...", std::string(kFirstCall) + R"(
script call-back
  expect "Please enter your password carefully: "
  send "secret\r"
  expect "Hit Any Key..."
  drop
end
)",
     " at 5551234", true},
};

class LostCarrierTest : public WholeRunTest, public ::testing::WithParamInterface<LostAt> {};

TEST_P(LostCarrierTest, EndsWithNineAndLeavesTheFilesAlone) {
  const LostAt& at = GetParam();
  const std::string dupes = DuplicateRecord("555-0000");
  fake.dir.Write("dupes.dat", dupes);
  EXPECT_EQ(Call("dial 5551234 connect 2400 after 6s\n" + at.scenario), kExitCarrierLost);

  const std::vector<std::string>& calls = line_->caller().calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_THAT(calls.back(), HasSubstr(at.question));
  const std::string message = "Carrier Lost... Aborting.";
  EXPECT_THAT(fake.display.stream, EndsWith(at.masked ? std::string(message.size(), '*') : message))
      << fake.display.stream;
  const std::string lost = "! - LOST CARRIER  - John Smith" + at.number;
  EXPECT_EQ(Log(), at.validated ? LogOf({"+ - VALIDATED     - John Smith" + at.number, lost})
                                : LogOf({lost}));
  EXPECT_EQ(fake.dir.Read("exitinfo.bbs"), at.validated ? Upgraded() : drop_file_);
  EXPECT_EQ(fake.dir.Read("dupes.dat"),
            at.validated ? dupes + DuplicateRecord("217-555-1234") : dupes);
  EXPECT_FALSE(line_->caller().online());
}

INSTANTIATE_TEST_SUITE_P(EachQuestion, LostCarrierTest, ::testing::ValuesIn(kLostAt),
                         [](const ::testing::TestParamInfo<LostAt>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace tornelle
