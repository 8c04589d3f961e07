/*
 * Checks how CarryOutEnding turns a RunEnded into an exit code, log lines, text for the caller and
 * the operator, and a line that is hung up or left alone. A table feeds one test body with a row
 * per ending. The tests after it take up what a row cannot show, such as an ending that fails
 * while it is carried out and gives way to another. The OpenOrAbort tests cover the step before
 * that, where a file that cannot be read becomes a RunEnded. Both fixtures inherit TestRun, and
 * settings go into run.Config before the ending is carried out.
 */
#include "call/endings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "testing/test_run.h"

namespace tornelle {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// What the board, the log, the caller and the line see of one ending.
struct EndingCase {
  Ending ending;
  // Second argument of RunEnded: a file, a number, a signal or a device, depending on the ending.
  // It is empty where the ending needs none.
  std::string subject;
  int code;
  // Each entry is a whole line, marker column included, without its line end; the test adds CR LF.
  // An empty list means that the log file must not even exist.
  std::vector<std::string> log;  // the lines after the time stamp's marker column
  std::string caller_hears;      // part of what reached the port, or empty for nothing
  // True expects exactly two DTR changes on the port, false expects none.
  bool hung_up;
};

// The number comes from Call.DialString, which the table test sets. Tests that leave it unset see
// the name without " at ...".
const std::string kCaller = "JOHN DOE at 5551234";
// First line of the pair an abort writes. Some rows append kCaller to it and others end it here,
// so the caller's name is part of what a row checks.
const std::string kAborted = "! 12-20 14:03 *TN* - ABORTED       - ";
// Second line of the pair, with a blank in the marker column. The reason follows it.
const std::string kError = "  12-20 14:03 *TN* - ERR : ";
const std::string kAborting = "\r\nTornelle is aborting... Please notify the Sysop.\r\n";

// Builds the single line of an ending that is not an abort. Outcome('*', " - USER ABORT    - ")
// gives "* 12-20 14:03 *TN* - USER ABORT    - JOHN DOE at 5551234".
std::string Outcome(char marker, const std::string& tag) {
  return std::string(1, marker) + " 12-20 14:03 *TN*" + tag + kCaller;
}

class EndingTableTest : public ::testing::TestWithParam<EndingCase>, protected TestRun {};

// Carries out one row against a fresh run and compares all its traces: exit code, log, text sent
// to the port, DTR and the closed port.
TEST_P(EndingTableTest, IsCarriedOutAsItsRowSays) {
  const EndingCase& c = GetParam();
  // Needed by the long-distance row alone, which shows this file to the caller. Without it that
  // row would end as a missing file, with another exit code.
  fake.dir.Write("ld.txt", "Call us at noon.\r\n");
  run.Config.LDGOODBYE = "ld.txt";
  run.Call.DialString = "5551234";
  Open();

  EXPECT_EQ(CarryOutEnding(run, RunEnded(c.ending, c.subject)), c.code);

  std::string expected_log;
  for (const std::string& line : c.log) {
    expected_log += line + "\r\n";
  }
  if (c.log.empty()) {
    EXPECT_FALSE(fake.dir.Exists("tn.log"));
  } else {
    // The header directly before the expected lines proves that nothing else was logged ahead of
    // them, and the check below proves that nothing follows. Together they pin the whole entry of
    // the run.
    EXPECT_THAT(Log(), HasSubstr("%%%\r\n\r\n" + expected_log));
    EXPECT_TRUE(Log().ends_with(expected_log));
  }
  if (c.caller_hears.empty()) {
    // Compares with the empty string, so a stray bell or line end sent to the caller fails the row
    // too.
    EXPECT_EQ(fake.port.sent(), "");
  } else {
    EXPECT_THAT(fake.port.sent(), HasSubstr(c.caller_hears));
  }
  EXPECT_EQ(fake.port.dtr_changes().size(), c.hung_up ? 2U : 0U);
  // Holds for every row: the port is closed at the end whether or not the line was hung up.
  EXPECT_FALSE(fake.ports.is_open());
}

// The rows are written by hand. EveryEndingHasItsOwnRow looks at RowOf and not at this list, so a
// new ending must be added here as well to have its effects tested.
INSTANTIATE_TEST_SUITE_P(
    EveryEnding, EndingTableTest,
    ::testing::Values(
        // The validation wrote its line before the goodbye.
        EndingCase{Ending::kValidated, "", 0, {}, "", false},
        EndingCase{Ending::kNotValidated, "", 2, {Outcome(' ', " - NOT VALIDATED - ")}, "", false},
        EndingCase{Ending::kNoConnect, "", 2, {Outcome(' ', " - NO CONNECT    - ")}, "", false},
        EndingCase{Ending::kCommandLine, "", 13, {}, "", false},
        EndingCase{Ending::kConfigMissing, "door.cfg", 1, {}, "", false},
        EndingCase{Ending::kNoSysopName,
                   "tn.cfg",
                   3,
                   {kAborted, kError + "SysopName missing in tn.cfg"},
                   "\a" + kAborting,
                   false},
        EndingCase{
            Ending::kNoFossil, "", 6, {kAborted, kError + "NO FOSSIL"}, "\a" + kAborting, false},
        EndingCase{Ending::kFileMissing,
                   "valid.txt",
                   1,
                   {kAborted, kError + "valid.txt"},
                   "\a" + kAborting,
                   false},
        EndingCase{Ending::kValidationFileMissing,
                   "valid.txt",
                   1,
                   {kAborted + kCaller, kError + "valid.txt"},
                   "\a" + kAborting,
                   false},
        EndingCase{Ending::kUserAbort,
                   "",
                   5,
                   {Outcome('*', " - USER ABORT    - ")},
                   "\r\n\r\nReturning you to the BBS...\r\n",
                   false},
        EndingCase{Ending::kPhoneDupe,
                   "5551234",
                   4,
                   {Outcome('#', " - PHONE DUPE    - ")},
                   "\r\nThis Phone Number is already in use.  Please leave a note to\r\n"
                   "the Sysop informing him if there is a problem.\r\n\r\n"
                   "Returning you to the BBS...\r\n",
                   false},
        EndingCase{Ending::kBadNumber,
                   "5551234",
                   11,
                   {kAborted + kCaller, kError + "Bad Number Detection"},
                   "\r\nYour number has been flagged as a BAD number...\r\n\a" + kAborting,
                   false},
        EndingCase{Ending::kLongDistance,
                   "",
                   7,
                   {Outcome(' ', " - LONG DISTANCE - ")},
                   "Call us at noon.\r\n",
                   false},
        EndingCase{Ending::kVoice,
                   "555-1234",
                   10,
                   {kAborted + kCaller, kError + "Voice Connection - 555-1234"},
                   "",
                   true},
        EndingCase{Ending::kInactivity, "", 8, {Outcome(' ', " - INACTIVITY    - ")}, "", true},
        EndingCase{Ending::kCarrierLost, "", 9, {Outcome('!', " - LOST CARRIER  - ")}, "", true},
        EndingCase{Ending::kStopped,
                   "SIGTERM",
                   1,
                   {kAborted + kCaller, kError + "Stopped by SIGTERM"},
                   "\a" + kAborting,
                   true},
        EndingCase{Ending::kOutOfMemory,
                   "",
                   1,
                   {kAborted, kError + "Out of memory"},
                   "\a" + kAborting,
                   false},
        EndingCase{Ending::kLineWithoutCarrier,
                   "stdio (a socket)",
                   6,
                   {kAborted, kError + "stdio (a socket) cannot report carrier"},
                   "\a" + kAborting,
                   false},
        EndingCase{Ending::kNoPassword,
                   "JOHN DOE",
                   1,
                   {kAborted, kError + "no password on file for JOHN DOE"},
                   "\a" + kAborting,
                   false},
        EndingCase{Ending::kLineNotHungUp,
                   "",
                   1,
                   {kAborted + kCaller, kError + "the line did not hang up (carrier stayed)"},
                   "\a" + kAborting,
                   true}),
    [](const ::testing::TestParamInfo<EndingCase>& info) {
      // Names the test after the number of the ending, such as Row0 for the value 0. GoogleTest
      // wants these names unique, so a second row for the same ending would clash.
      return "Row" + std::to_string(static_cast<int>(info.param.ending));
    });

class EndingTest : public ::testing::Test, protected TestRun {};

// Walks the enum by number. This relies on values without gaps from 0 and on kLineNotHungUp being
// the last; an ending added after it stays untested until the bound moves.
TEST_F(EndingTest, EveryEndingHasItsOwnRow) {
  for (int i = 0; i <= static_cast<int>(Ending::kLineNotHungUp); ++i) {
    EXPECT_EQ(RowOf(static_cast<Ending>(i)).ending, static_cast<Ending>(i));
  }
}

TEST_F(EndingTest, OperatorLearnsTheFileAndWhyItCouldNotBeOpened) {
  Open();
  // The third argument is the reason. It goes to the operator on a line of its own, below the one
  // that names the file.
  EXPECT_EQ(CarryOutEnding(run, RunEnded(Ending::kFileMissing, "valid.txt", "Permission denied")),
            kExitFileMissing);
  EXPECT_THAT(fake.display.stream,
              HasSubstr("\r\nCould not open valid.txt - aborting run.\r\nPermission denied\r\n"));
  // The bell goes to the caller only.
  EXPECT_THAT(fake.display.stream, Not(HasSubstr("\a")));
}

TEST_F(EndingTest, ALongReasonIsBrokenBetweenWordsToFitTheScreen) {
  // This part has 77 characters. The next word, "group", would bring the row to 83 with its blank,
  // past the 80 columns, so the break has to fall here.
  const std::string first =
      "cannot open /dev/ttyUSB0: Permission denied; the board's user (bbs) needs the";
  const std::string second =
      "group dialout of /dev/ttyUSB0: sudo usermod -aG dialout bbs, then log in again";
  for (bool direct : {false, true}) {
    SCOPED_TRACE(direct ? "DIRECT" : "not DIRECT");
    // A fresh run for each mode, so that the text looked for cannot come from the pass before.
    TestRun t;
    t.run.Config.DISPLAY = direct ? "DIRECT" : "FOSSIL";
    EXPECT_EQ(
        CarryOutEnding(t.run, RunEnded(Ending::kNoFossil, "/dev/ttyUSB0", first + " " + second)),
        kExitNoFossil);
    // The DIRECT console starts a row at a line feed alone.
    const std::string end = direct ? "\n" : "\r\n";
    // The reason was handed over with a single blank between its halves; the line end expected
    // here stands in place of that blank.
    EXPECT_THAT(t.fake.display.stream,
                HasSubstr("FOSSIL driver.\r\n" + first + end + second + end));
  }
}

// An abort has two log lines to write, ABORTED and ERR, and neither can be written here. The
// operator must still see the notice a single time.
TEST_F(EndingTest, AnAbortWithoutALogTellsTheOperatorOnce) {
  run.Config.LOGPATH.clear();
  Open();
  EXPECT_EQ(CarryOutEnding(run, RunEnded(Ending::kFileMissing, "valid.txt")), kExitFileMissing);
  const std::string notice = "Log line not written: no LOGPATH is set";
  // Must be an ASSERT: with the notice absent, find and rfind would both give npos and the
  // comparison below would pass.
  ASSERT_THAT(fake.display.stream, HasSubstr(notice));
  EXPECT_EQ(fake.display.stream.find(notice), fake.display.stream.rfind(notice));
}

// ld.txt is never written to the fake directory. The refusal logs its own line first, then the
// missing goodbye replaces it, so the log holds both and the exit code is that of the missing
// file.
TEST_F(EndingTest, MissingGoodbyeOfALongDistanceRefusalEndsAfterItsLine) {
  run.Config.LDGOODBYE = "ld.txt";
  Open();
  EXPECT_EQ(CarryOutEnding(run, RunEnded(Ending::kLongDistance)), kExitFileMissing);
  EXPECT_THAT(Log(), HasSubstr("  12-20 14:03 *TN* - LONG DISTANCE - JOHN DOE\r\n" + kAborted +
                               "\r\n" + kError + "ld.txt\r\n"));
  EXPECT_THAT(fake.display.stream, HasSubstr("Could not open ld.txt - aborting run."));
}

TEST_F(EndingTest, CarrierLostDuringANoticeEndsAsALostCarrier) {
  Open();
  fake.port.SetStalled(true);  // the caller's notice never leaves
  // The exit code and the log line are those of the lost carrier. That no USER ABORT line appears
  // shows that this ending sends its notice before it logs.
  EXPECT_EQ(CarryOutEnding(run, RunEnded(Ending::kUserAbort)), kExitCarrierLost);
  EXPECT_THAT(Log(), HasSubstr(" - LOST CARRIER  - "));
  EXPECT_THAT(Log(), Not(HasSubstr(" - USER ABORT    - ")));
}

// Showing the goodbye file runs out of memory: that ending replaces the
// one being carried out.
TEST_F(EndingTest, AnAllocationThatFailsDuringAnEndingEndsAsOutOfMemory) {
  // Forwards to the ordinary fake except for opening a file to read, so the log can still be
  // written while the goodbye cannot be loaded.
  struct OutOfMemoryFiles : ForwardingFileSystem {
    using ForwardingFileSystem::ForwardingFileSystem;
    std::unique_ptr<InputFile> OpenForReading(const std::string&, std::string*) override {
      throw std::bad_alloc();
    }
  } files{fake.files};
  Platform platform{fake.clock, files, fake.ports, fake.keyboard, fake.display, fake.system};
  // The qualified name is needed because testing::Test has a member called Run, which hides the
  // type inside a test body. The run keeps a reference to the platform, so platform and files are
  // declared before it.
  tornelle::Run hungry(platform);
  hungry.Config.LOGPATH = "tn.log";
  hungry.Config.LDGOODBYE = "ld.txt";
  hungry.line.OpenPort(hungry.Platform.ports, PortDeviceName(hungry.Config));
  // Out of memory and a missing file share exit code 1 in the table, so only the log text below
  // tells which of them was carried out.
  EXPECT_EQ(CarryOutEnding(hungry, RunEnded(Ending::kLongDistance)), kExitFileMissing);
  EXPECT_THAT(Log(), HasSubstr(" - LONG DISTANCE - \r\n" + kAborted + "\r\n" + kError +
                               "Out of memory\r\n"));
  EXPECT_FALSE(fake.ports.is_open());
}

// Every ending fails as it is carried out (no log line can be written for
// want of memory): after a few in a row the run ends all the same, with
// the code of the last.
TEST_F(EndingTest, EndingsThatKeepFailingStillEndTheRun) {
  // Fails both ways of writing to the log, appending and creating, and counts the tries.
  struct NoMemoryForTheLog : ForwardingFileSystem {
    using ForwardingFileSystem::ForwardingFileSystem;
    bool Append(const std::string&, std::string_view, std::string*) override {
      ++appends;
      throw std::bad_alloc();
    }
    bool CreateWith(const std::string&, std::string_view, bool*, std::string*) override {
      ++appends;
      throw std::bad_alloc();
    }
    int appends = 0;
  } files{fake.files};
  Platform platform{fake.clock, files, fake.ports, fake.keyboard, fake.display, fake.system};
  tornelle::Run hungry(platform);
  hungry.Config.LOGPATH = "tn.log";
  hungry.line.OpenPort(hungry.Platform.ports, PortDeviceName(hungry.Config));
  // The code is that of the out-of-memory row, 1, and not the 5 of the user abort the run began
  // with.
  EXPECT_EQ(CarryOutEnding(hungry, RunEnded(Ending::kUserAbort)),
            RowOf(Ending::kOutOfMemory).exit_code);
  // A range instead of an exact number: at least two tries show that the replacement was carried
  // out too, at most eight that the chain is cut off.
  EXPECT_GE(files.appends, 2) << "the ending that arose was tried too";
  EXPECT_LE(files.appends, 8);
}

TEST_F(EndingTest, OpenOrAbortGivesTheContentsOfAFileThatExists) {
  fake.dir.Write("valid.txt", "Goodbye!\r\n");
  EXPECT_EQ(OpenOrAbort(fake.files, run.Config.ConfigFileName, "valid.txt"), "Goodbye!\r\n");
}

// A whole text file may hold 1 MiB, and not a byte more.
TEST_F(EndingTest, OpenOrAbortTakesAMebibyteAndNoMore) {
  const size_t mebibyte = 1024 * 1024;
  fake.dir.Write("big.txt", std::string(mebibyte, 'x'));
  EXPECT_EQ(OpenOrAbort(fake.files, run.Config.ConfigFileName, "big.txt").size(), mebibyte);
  fake.dir.Write("big.txt", std::string(mebibyte + 1, 'x'));
  // Caught by hand because the test must look at the ending inside the exception. A file that is
  // too long is reported like one that cannot be opened.
  try {
    OpenOrAbort(fake.files, run.Config.ConfigFileName, "big.txt");
    ADD_FAILURE() << "a file past 1 MiB was read";
  } catch (const RunEnded& ended) {
    EXPECT_EQ(ended.ending(), Ending::kFileMissing);
  }
}

TEST_F(EndingTest, OpenOrAbortEndsAsTheCallerSaysOrAsTheConfigurationFile) {
  run.Config.ConfigFileName = "door.cfg";
  // None of these names exists in the fake directory, so every call must throw. The name of the
  // configuration file overrides the ending the caller asked for: door.cfg is passed with
  // kFileMissing and ends as kConfigMissing.
  const struct {
    std::string name;
    Ending missing;
    Ending expected;
  } cases[] = {
      {"valid.txt", Ending::kFileMissing, Ending::kFileMissing},
      {"valid.txt", Ending::kValidationFileMissing, Ending::kValidationFileMissing},
      {"", Ending::kFileMissing, Ending::kFileMissing},
      {"door.cfg", Ending::kFileMissing, Ending::kConfigMissing},
  };
  for (const auto& c : cases) {
    try {
      OpenOrAbort(fake.files, run.Config.ConfigFileName, c.name, c.missing);
      ADD_FAILURE() << c.name << " was opened";
    } catch (const RunEnded& ended) {
      EXPECT_EQ(ended.ending(), c.expected) << c.name;
      EXPECT_EQ(ended.subject(), c.name);
    }
  }
}

TEST_F(EndingTest, EndingsClearTheTextAreaOnlyInDirectModeAndLeaveTheLastMessages) {
  for (bool direct : {true, false}) {
    TestRun t;
    t.run.Config.DISPLAY = direct ? "DIRECT" : "FOSSIL";
    // Rows 5 to 23 become the text area, so the 'x' in row 10 lies inside it and the 's' in row 24
    // outside.
    t.run.screen.image().SetTextArea(5, 23);
    t.run.screen.image().At(0, 10, 1).ch = 'x';
    t.run.screen.image().At(0, 24, 1).ch = 's';
    EXPECT_EQ(CarryOutEnding(t.run, RunEnded(Ending::kNotValidated)), kExitNotValidated);
    EXPECT_EQ(t.run.screen.image().At(0, 10, 1).ch, direct ? ' ' : 'x');
    EXPECT_EQ(t.run.screen.image().At(0, 24, 1).ch, 's');  // status lines stay
    // The operator's terminal keeps the text area as the run left it.
    EXPECT_THAT(t.fake.display.left, HasSubstr("\nx" + std::string(79, ' ') + "\n"));
  }
}

TEST_F(EndingTest, ValidatedEndClearsTheWholeScreenAndThanks) {
  run.Config.DISPLAY = "FOSSIL";
  run.screen.image().At(0, 24, 1).ch = 's';
  EXPECT_EQ(CarryOutEnding(run, RunEnded(Ending::kValidated)), kExitValidated);
  // Row 24 is blanked here even without DIRECT, unlike the ending of the test above, which leaves
  // it alone.
  EXPECT_EQ(run.screen.image().At(0, 24, 1).ch, ' ');
  EXPECT_TRUE(fake.display.stream.ends_with("\r\nThanks for using Tornelle.\r\n\r\n"));
  EXPECT_THAT(fake.display.left, HasSubstr("Thanks for using Tornelle."));
}

}  // namespace
}  // namespace tornelle
