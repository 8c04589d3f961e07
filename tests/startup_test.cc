// Whole runs of the door's start-up on the fake platform: from the command
// line to the greeting, and the endings that can come before it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <new>
#include <string>
#include <vector>

#include "call/door.h"
#include "platform/testing/fake_platform.h"
#include "run/ending.h"
#include "run/exit_info.h"

namespace tornelle {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr char kConfig[] =
    "% Tornelle for node 1\r\n"
    "SYSOPNAME Jane Sysop\r\n"
    "LOGPATH tn.log\r\n"
    "USERTIMEOUT 60\r\n";

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.dir.Write("tn.cfg", kConfig);
    WriteDropFile(2400);
  }

  // Builds the image without writing it, so a test with a second platform can use it too. A baud
  // of 0 makes the run local; the default password is not blank because a blank one ends the run
  // before the greeting.
  static std::string DropFile(uint16_t baud, std::string_view password = "secret") {
    ExitInfoRecord record;
    record.SetWord(ExitInfoRecord::kBaudRate, baud);
    record.SetString(ExitInfoRecord::kUserName, 35, "JOHN DOE");
    record.SetString(ExitInfoRecord::kPassword, 15, password);
    return record.Image();
  }
  void WriteDropFile(uint16_t baud) { fake.dir.Write("exitinfo.bbs", DropFile(baud)); }

  // Without arguments the door reads tn.cfg, the file SetUp wrote.
  int Door(const std::vector<std::string>& args = {}) { return RunDoor(fake.platform(), args); }
  std::string Log() const { return fake.dir.Read("tn.log"); }

  // GoogleTest constructs a new fixture for each test, so files, clock and recorded output never
  // carry over.
  FakePlatform fake;
};

TEST_F(StartupTest, CallerIsGreetedWithNameAndVersionAndNothingElseFirst) {
  Door();
  // StartsWith proves that the caller saw nothing earlier. The display is only searched for the
  // greeting, because the title and status lines come before it there.
  EXPECT_THAT(fake.port.sent(), StartsWith("\r\nTornelle 1.15R \r\n"));
  EXPECT_THAT(fake.display.stream, HasSubstr("\r\nTornelle 1.15R \r\n"));
  EXPECT_EQ(fake.ports.opened, (std::vector<std::string>{"/dev/ttyS0"}));
}

TEST_F(StartupTest, GreetingComesAfterTheSecondThePortIsGivenToSettle) {
  Door();
  // Calling front() on an empty log would be undefined, so the test has to stop here if nothing
  // was sent.
  ASSERT_FALSE(fake.port.sent_log().empty());
  EXPECT_EQ(fake.port.sent_log().front().at, TicksToDuration(18));
  EXPECT_TRUE(fake.port.line_settings().empty());  // the board's setting stays until the call-back
  // DTR may change later in the run, but not up to the moment of the greeting; a run without any
  // change passes as well.
  for (const auto& change : fake.port.dtr_changes()) EXPECT_GT(change.at, TicksToDuration(18));
}

// The verification is not part of the door yet: the run stops after the
// greeting with the port released, the line up and nothing logged.
TEST_F(StartupTest, AfterTheGreetingTheMenuWaitsForAnAnswer) {
  EXPECT_EQ(Door(), kExitInactivity);
  EXPECT_THAT(fake.port.sent(), HasSubstr("Select a Phone Number or Option: "));
  EXPECT_FALSE(fake.ports.is_open());
}

TEST_F(StartupTest, LostCarrierAtTheGreetingEndsWithNine) {
  fake.port.SetCarrier(false);
  EXPECT_EQ(Door(), kExitCarrierLost);
  // The name is in the log line because the drop file had already been read when the carrier was
  // found missing.
  EXPECT_THAT(Log(), HasSubstr("! 12-20 14:03 *TN* - LOST CARRIER  - JOHN DOE\r\n"));
}

TEST_F(StartupTest, LocalRunIsGreetedWithoutACarrier) {
  WriteDropFile(0);
  // With a baud of 2400 this same setting ends in kExitCarrierLost, so reaching the menu shows
  // that a local run does not depend on carrier.
  fake.port.SetCarrier(false);
  fake.keyboard.End();  // nobody at the console: the menu can never be answered
  EXPECT_EQ(Door(), kExitInactivity);
  EXPECT_THAT(fake.port.sent(), StartsWith("\r\nTornelle 1.15R \r\n"));
}

// Carrier would read present there with nobody on line, so neither the
// caller nor a modem hears anything of the call-back.
TEST_F(StartupTest, ARemoteCallerOnALineWithoutCarrierIsRefusedBeforeTheGreeting) {
  fake.port.SetModemLines(false);
  // Kept from before the run, to show afterwards that the refusal left the drop file byte for byte
  // the same.
  const std::string drop_file = fake.dir.Read("exitinfo.bbs");
  EXPECT_EQ(Door(), kExitNoFossil);
  // Equality rather than a search: a greeting or a modem command sent at any point would fail it.
  EXPECT_EQ(fake.port.sent(), "\a\r\nTornelle is aborting... Please notify the Sysop.\r\n");
  EXPECT_THAT(fake.display.stream,
              HasSubstr("\r\n/dev/ttyS0 (a line without modem lines) cannot report carrier: no "
                        "call-back can be proven on it.\r\n"));
  EXPECT_THAT(Log(), HasSubstr("! 12-20 14:03 *TN* - ABORTED       - \r\n"
                               "  12-20 14:03 *TN* - ERR : /dev/ttyS0 (a line without modem "
                               "lines) cannot report carrier\r\n"));
  EXPECT_EQ(fake.dir.Read("exitinfo.bbs"), drop_file);
  EXPECT_FALSE(fake.ports.is_open());
}

TEST_F(StartupTest, ALocalRunOnALineWithoutCarrierGoesOn) {
  WriteDropFile(0);
  // The refusal in the test above needs both a line without modem lines and a remote caller; with
  // baud 0 the same line is accepted.
  fake.port.SetModemLines(false);
  fake.keyboard.End();
  EXPECT_EQ(Door(), kExitInactivity);
  EXPECT_THAT(fake.port.sent(), StartsWith("\r\nTornelle 1.15R \r\n"));
}

TEST_F(StartupTest, TwoWordsOnTheCommandLineEndWithThirteenAfterThreeSeconds) {
  EXPECT_EQ(Door({"tn.cfg", "other.cfg"}), kExitCommandLine);
  EXPECT_THAT(fake.display.stream,
              HasSubstr("\r\nInvalid # of Command Line Arguments... Aborting\r\n"));
  // The pause is 54 ticks, three times the 18 that make up the one-second settling time.
  EXPECT_EQ(fake.clock.Now(), TicksToDuration(54));
  EXPECT_TRUE(fake.ports.opened.empty());
  EXPECT_FALSE(fake.dir.Exists("tn.log"));
}

TEST_F(StartupTest, NamedConfigurationFileIsRead) {
  // PORT 1 leads to /dev/ttyS1, while tn.cfg has no PORT line and leads to /dev/ttyS0, so the
  // opened device tells which file was read.
  fake.dir.Write("node2.cfg", "SYSOPNAME Jane\r\nLOGPATH node2.log\r\nPORT 1\r\n");
  Door({"node2.cfg"});
  EXPECT_EQ(fake.ports.opened, (std::vector<std::string>{"/dev/ttyS1"}));
}

TEST_F(StartupTest, MissingConfigurationEndsWithOneAndLeavesTheLogAlone) {
  // A good tn.cfg is still in the directory, so this also shows that a missing named file does not
  // fall back to it.
  EXPECT_EQ(Door({"missing.cfg"}), kExitFileMissing);
  EXPECT_THAT(fake.display.stream, HasSubstr("\r\nCould not open missing.cfg - aborting run.\r\n"));
  EXPECT_FALSE(fake.dir.Exists("tn.log"));
  EXPECT_TRUE(fake.ports.opened.empty());
}

TEST_F(StartupTest, ConfigurationWithoutSysopNameEndsWithThree) {
  // LOGPATH stays in the file so that the abort has a log to go to.
  fake.dir.Write("tn.cfg", "LOGPATH tn.log\r\n");
  EXPECT_EQ(Door(), kExitNoSysopName);
  EXPECT_THAT(Log(), HasSubstr("! 12-20 14:03 *TN* - ABORTED       - \r\n"
                               "  12-20 14:03 *TN* - ERR : SysopName missing in tn.cfg\r\n"));
  EXPECT_TRUE(fake.ports.opened.empty());
}

TEST_F(StartupTest, PortThatWillNotOpenEndsWithSix) {
  fake.ports.refuse = "no such device";
  EXPECT_EQ(Door(), kExitNoFossil);
  EXPECT_THAT(fake.display.stream,
              HasSubstr("\r\nTornelle could not Initialize FOSSIL driver.\r\n"));
  EXPECT_THAT(Log(), HasSubstr("! 12-20 14:03 *TN* - ABORTED       - \r\n"
                               "  12-20 14:03 *TN* - ERR : NO FOSSIL\r\n"));
}

TEST_F(StartupTest, MissingDropFileEndsWithOneAfterThePortIsOpen) {
  // SetUp's exitinfo.bbs still exists, so the failure shows that EXITINFOPATH replaces the default
  // name. The port is already open by then, which is why the caller gets the notice and the port
  // must be released.
  fake.dir.Write("tn.cfg", std::string(kConfig) + "EXITINFOPATH nothere.bbs\r\n");
  EXPECT_EQ(Door(), kExitFileMissing);
  EXPECT_THAT(fake.display.stream, HasSubstr("Could not open nothere.bbs - aborting run."));
  EXPECT_THAT(Log(), HasSubstr("  12-20 14:03 *TN* - ERR : nothere.bbs\r\n"));
  EXPECT_THAT(fake.port.sent(), HasSubstr("Tornelle is aborting... Please notify the Sysop."));
  EXPECT_FALSE(fake.ports.is_open());
}

// A record without a password could validate anybody who answers: the
// run ends once the drop file is read, before the caller is greeted or
// asked anything, remote or local; the operator's screen names the caller.
TEST_F(StartupTest, ADropFileWithoutAPasswordEndsWithOneBeforeTheGreeting) {
  // One remote and one local case; three blanks count as no password, just like an empty field.
  for (const auto& [baud, password] : {std::pair<uint16_t, const char*>{2400, ""}, {0, "   "}}) {
    SCOPED_TRACE(baud);
    // A new platform for each pass, because output and log accumulate and the exact comparison of
    // sent bytes needs an empty start.
    FakePlatform other;
    other.dir.Write("tn.cfg", kConfig);
    other.dir.Write("exitinfo.bbs", DropFile(baud, password));
    EXPECT_EQ(RunDoor(other.platform(), {}), kExitNoPassword);
    EXPECT_EQ(other.port.sent(), "\a\r\nTornelle is aborting... Please notify the Sysop.\r\n");
    // The status line is shown before the run ends, so the operator sees it even for a refused
    // record.
    EXPECT_THAT(other.display.stream, HasSubstr("Upd: S T F P L"));
    EXPECT_THAT(other.display.stream,
                HasSubstr("\r\nNo password on file for JOHN DOE - aborting run.\r\n"));
    EXPECT_THAT(other.dir.Read("tn.log"),
                HasSubstr("! 12-20 14:03 *TN* - ABORTED       - \r\n"
                          "  12-20 14:03 *TN* - ERR : no password on file for JOHN DOE\r\n"));
    EXPECT_FALSE(other.ports.is_open());
  }
}

TEST_F(StartupTest, ConfigurationTooLargeToBeOneEndsWithOneAndSaysWhy) {
  // The valid settings come first and the padding is a single comment line, so size is the only
  // thing wrong; the total exceeds the limit by the length of kConfig.
  fake.dir.Write("tn.cfg", std::string(kConfig) + std::string(kMaxWholeTextFile, '%'));
  EXPECT_EQ(Door(), kExitFileMissing);
  EXPECT_THAT(fake.display.stream,
              HasSubstr("\r\nCould not open tn.cfg - aborting run.\r\ntn.cfg holds more than 1 "
                        "MiB: far too much for a configuration file\r\n"));
  EXPECT_TRUE(fake.ports.opened.empty());
}

// Found before the port is opened, not after the caller was called back
// and upgraded; the abort lines cannot go into it either.
TEST_F(StartupTest, ALogThatIsNoRegularFileEndsWithOneAtOnce) {
  // Opening a FIFO for writing normally blocks until a reader appears, so a door that simply
  // opened its log could hang here. If mkfifo failed, the run would find no obstacle and the test
  // would mean nothing.
  ASSERT_EQ(mkfifo(fake.dir.Path("tn.log").c_str(), 0644), 0);
  EXPECT_EQ(Door(), kExitFileMissing);
  EXPECT_THAT(fake.display.stream, HasSubstr("\r\nCould not open tn.log - aborting run.\r\n"
                                             "tn.log is not a regular file\r\n"));
  // The abort lines are still attempted, and their failure is reported on the display instead of
  // ending the run differently.
  EXPECT_THAT(fake.display.stream, HasSubstr("Log line not written: "));
  EXPECT_TRUE(fake.ports.opened.empty());
}

// Reading the drop file runs out of memory: the run ends as planned, with
// its notice and its abort lines, the port released.
TEST_F(StartupTest, AnAllocationThatFailsEndsWithOne) {
  // Fails for the drop file alone and passes other opens on, so the configuration is still read
  // and the log can still be written.
  struct OutOfMemoryFiles : ForwardingFileSystem {
    using ForwardingFileSystem::ForwardingFileSystem;
    std::unique_ptr<InputFile> OpenForReading(const std::string& name,
                                              std::string* error) override {
      if (name == "exitinfo.bbs") throw std::bad_alloc();
      return target().OpenForReading(name, error);
    }
  } files{fake.files};
  // Only the file system is replaced; the other parts are shared with the fixture, so the checks
  // below can read the results from fake.
  Platform platform{fake.clock, files, fake.ports, fake.keyboard, fake.display, fake.system};
  EXPECT_EQ(RunDoor(platform, {}), kExitFileMissing);
  EXPECT_THAT(fake.display.stream, HasSubstr("\r\nOut of memory - aborting run.\r\n"));
  EXPECT_THAT(Log(), HasSubstr("! 12-20 14:03 *TN* - ABORTED       - \r\n"
                               "  12-20 14:03 *TN* - ERR : Out of memory\r\n"));
  EXPECT_FALSE(fake.ports.is_open());
}

TEST_F(StartupTest, HotKeyPressedBeforeArmingIsNotServed) {
  fake.keyboard.Press(kF1);
  EXPECT_EQ(Door(), kExitInactivity);
  EXPECT_THAT(fake.port.sent(), StartsWith("\r\nTornelle 1.15R \r\n"));
  EXPECT_THAT(fake.port.sent(), Not(HasSubstr("Here's")));  // no chat was opened
  // The key was taken and dropped, not left in the queue where the menu would have received it.
  EXPECT_EQ(fake.keyboard.waiting(), 0u);
}

TEST_F(StartupTest, OtherKeysPressedEarlyStayForTheFirstQuestion) {
  // Unlike F1, an ordinary key survives start-up and is echoed as the answer to the menu.
  fake.keyboard.Press(Key{'1', 2});
  Door();
  EXPECT_THAT(fake.port.sent(), HasSubstr("Select a Phone Number or Option:  1"));
}

TEST_F(StartupTest, TitleComesBeforeThePortAndStatusLinesBeforeTheGreeting) {
  Door();
  const std::string& shown = fake.display.stream;
  size_t title = shown.find("Tornelle; 1.15R ");
  size_t greeting = shown.find("\r\nTornelle 1.15R \r\n");
  ASSERT_NE(title, std::string::npos);
  // npos is the largest size_t, so without this check a missing greeting would satisfy title <
  // greeting.
  ASSERT_NE(greeting, std::string::npos);
  EXPECT_LT(title, greeting);
  // The search begins at the title, so the two comparisons together fix the order title, status
  // line, greeting.
  EXPECT_NE(shown.find("Upd: S T F P L", title), std::string::npos);
  EXPECT_LT(shown.find("Upd: S T F P L", title), greeting);
}

TEST_F(StartupTest, VersionRequestTouchesNothing) {
  EXPECT_EQ(Door({"--version"}), kExitValidated);
  EXPECT_THAT(fake.display.stream, HasSubstr("1.15"));
  EXPECT_TRUE(fake.ports.opened.empty());
  EXPECT_FALSE(fake.dir.Exists("tn.log"));
}

TEST_F(StartupTest, AWrongOptionEndsAtOnceWithCode13AndTouchesNothing) {
  ::testing::internal::CaptureStderr();
  // The code is stored so that the capture of standard error can be closed before any check runs.
  const int code = Door({"--chek"});
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, kExitCommandLine);
  EXPECT_EQ(errors,
            "tornelle: unrecognized option '--chek'; did you mean '--check'?\n"
            "Try 'tornelle --help' for more information.\n");
  // The same exit code as for two words on the command line, but without that case's 54-tick pause
  // and with the message on standard error instead of the door's display.
  EXPECT_EQ(fake.clock.Now(), MonoTime{}) << "no pause";
  EXPECT_EQ(fake.display.stream, "");
  EXPECT_TRUE(fake.ports.opened.empty());
  EXPECT_FALSE(fake.dir.Exists("tn.log"));
}

}  // namespace
}  // namespace tornelle
