/*
 * Checks the ways a run ends against fakes for the port, the display, the clock and the files.
 * Each test fills in the Run's fields, calls one of the ending functions and then looks at the
 * bytes sent, the text shown, the log and the screen cells. Functions that end by throwing are
 * called through EndingOf, which gives back the exit code.
 */
#include "run/ending.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/test_run.h"

namespace tornelle {
namespace {

using ::testing::HasSubstr;

class EndingTest : public ::testing::Test, protected TestRun {};

TEST_F(EndingTest, AbortRunTellsTheCallerAndWritesTwoLines) {
  Open();
  run.AbortReason = "Bad Number Detection";
  run.AbortSubject = "JOHN DOE at 5551234";
  AbortRun(run);
  const std::string notice = "\r\nTornelle is aborting... Please notify the Sysop.\r\n";
  EXPECT_EQ(fake.port.sent(), "\a" + notice);
  EXPECT_EQ(fake.display.stream, notice);  // the bell goes to the port only
  EXPECT_THAT(Log(), HasSubstr("\r\n! 12-20 14:03 *TN* - ABORTED       - JOHN DOE at 5551234\r\n"
                               "  12-20 14:03 *TN* - ERR : Bad Number Detection\r\n"));
  EXPECT_EQ(run.LogMarker, ' ');
}

TEST_F(EndingTest, AbortRunWithoutAPortDoesNotBlock) {
  run.AbortReason = "NO FOSSIL";
  fake.clock.SetLimit(MonoTime(0));  // any wait at all would throw
  AbortRun(run);
  EXPECT_THAT(fake.display.stream, HasSubstr("Tornelle is aborting... Please notify the Sysop."));
  EXPECT_THAT(Log(), HasSubstr("  12-20 14:03 *TN* - ERR : NO FOSSIL\r\n"));
}

// The caller is put together from the name and DialString, as "JOHN DOE at 5551234", and must not
// be repeated on the ERR line.
TEST_F(EndingTest, PreparedOutcomeNamesTheCallerOnTheFirstAbortLineOnly) {
  run.LogWithCaller = true;
  run.DialString = "5551234";
  run.AbortReason = "valid.txt";
  LogAbort(run);
  EXPECT_THAT(Log(), HasSubstr("! 12-20 14:03 *TN* - ABORTED       - JOHN DOE at 5551234\r\n"
                               "  12-20 14:03 *TN* - ERR : valid.txt\r\n"));
}

TEST_F(EndingTest, OpenOrAbortGivesTheContentsOfAFileThatExists) {
  fake.dir.Write("valid.txt", "Goodbye!\r\n");
  run.AbortReason = "valid.txt";
  EXPECT_EQ(OpenOrAbort(run), "Goodbye!\r\n");
}

// AbortSubject stays empty, so the ABORTED line stops right after its tag, while the file's name
// appears on the ERR line.
TEST_F(EndingTest, MissingFileAbortsWithCodeOne) {
  Open();
  run.AbortReason = "valid.txt";
  EXPECT_EQ(EndingOf([&] { OpenOrAbort(run); }), kExitFileMissing);
  EXPECT_THAT(fake.display.stream, HasSubstr("\r\nCould not open valid.txt - aborting run.\r\n"));
  EXPECT_THAT(Log(), HasSubstr("! 12-20 14:03 *TN* - ABORTED       - \r\n"
                               "  12-20 14:03 *TN* - ERR : valid.txt\r\n"));
  EXPECT_FALSE(fake.ports.is_open());
  EXPECT_TRUE(fake.port.dtr_changes().empty());  // closing never drops the line
}

// With AbortReason equal to ConfigFileName, FailToOpen skips AbortRun and with it LogAbort, so no
// log file may be created.
TEST_F(EndingTest, MissingConfigurationFileLeavesTheLogUntouched) {
  run.ConfigFileName = "door.cfg";
  run.AbortReason = "door.cfg";
  EXPECT_EQ(EndingOf([&] { OpenOrAbort(run); }), kExitFileMissing);
  EXPECT_THAT(fake.display.stream, HasSubstr("Could not open door.cfg - aborting run."));
  EXPECT_FALSE(fake.dir.Exists("tn.log"));
}

// The text area is rows 5 to 23: row 10 lies inside it and row 24 below. A fresh TestRun for each
// mode keeps the first pass from affecting the second.
TEST_F(EndingTest, ExitClearsTheTextAreaOnlyInDirectMode) {
  for (bool direct : {true, false}) {
    TestRun t;
    t.run.Config.DISPLAY = direct ? "DIRECT" : "FOSSIL";
    t.run.Screen.SetTextArea(5, 23);
    t.run.Screen.At(0, 10, 1).ch = 'x';
    t.run.Screen.At(0, 24, 1).ch = 's';
    EXPECT_EQ(EndingOf([&] { ExitWithCode(t.run, kExitLongDistance); }), kExitLongDistance);
    EXPECT_EQ(t.run.Screen.At(0, 10, 1).ch, direct ? ' ' : 'x');
    EXPECT_EQ(t.run.Screen.At(0, 24, 1).ch, 's');  // status lines stay
  }
}

// EndValidated goes straight to EndRun and so bypasses the clearing in ExitWithCode, even in
// DIRECT mode.
TEST_F(EndingTest, ValidatedEndLeavesTheScreenAndEndsWithZero) {
  run.Config.DISPLAY = "DIRECT";
  run.Screen.At(0, 10, 1).ch = 'x';
  EXPECT_EQ(EndingOf([&] { EndValidated(run); }), kExitValidated);
  EXPECT_EQ(run.Screen.At(0, 10, 1).ch, 'x');
}

}  // namespace
}  // namespace tornelle
