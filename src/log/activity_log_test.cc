/*
 * Pins down, byte for byte, what the activity log leaves on disk: the header block of a new file,
 * the entry lines, and the refusals. A test sets the clock, the path or the caller, calls Log()
 * and compares the whole file with literal text. The log object holds references to all three, so
 * a change to the fixture takes effect at the next line. The header text stays empty until a test
 * calls ComposeLogHeader. The last test forks processes to check the log under concurrent writers.
 */
#include "log/activity_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "platform/testing/fake_platform.h"

namespace tornelle {
namespace {

// The 48 signs match the length of the composed header text, so the frame lines and the middle
// line end in the same column behind their five blanks.
const std::string kFrame = "     " + std::string(48, '%') + "\r\n";
const std::string kHeader =
    "\r\n" + kFrame + "     %%% Tornelle 1.15R  Log File % 12-25 % 14:03 %%%\r\n" + kFrame + "\r\n";

class ActivityLogTest : public ::testing::Test {
 protected:
  ActivityLogTest() { fake.clock.SetLocal({2026, 12, 25, 14, 3, 0}); }

  /// Writes the line; false when the log did not take it.
  bool Log(char marker, const std::string& tag, bool with_caller) {
    // Emptied first, so that a reason found after a failure comes from this call and not from an
    // earlier one.
    error.clear();
    return log.WriteLog({marker, tag, with_caller}, caller, &error);
  }

  FakePlatform fake;
  std::string path = "tn.log";
  // Must stay below fake and path: members are built in the order of declaration, and this one
  // binds references to both.
  ActivityLog log{fake.files, fake.clock, path};
  LogCaller caller{"John Smith", ""};
  std::string error;
};

// The header keeps 14:03, when it was composed, although the file is created at 14:07 with the
// first line.
TEST_F(ActivityLogTest, FirstLineEverComesAfterTheHeaderBlock) {
  log.ComposeLogHeader();
  EXPECT_EQ(log.LogHeaderText(), "%%% Tornelle 1.15R  Log File % 12-25 % 14:03 %%%");
  fake.clock.SetLocal({2026, 12, 25, 14, 7, 59});  // the line takes the time it is written
  caller.DialString = "5551234";
  EXPECT_TRUE(Log('+', " - VALIDATED     - ", true));
  EXPECT_EQ(fake.dir.Read("tn.log"),
            kHeader + "+ 12-25 14:07 *TN* - VALIDATED     - John Smith at 5551234\r\n");
}

// Nothing composed the header here. The block keeps its five lines, and the middle one is only the
// five blanks of the indent.
TEST_F(ActivityLogTest, HeaderBeforeTheScreenIsDrawnHasABlankMiddleLine) {
  Log('!', " - ABORTED       - ", false);
  EXPECT_EQ(fake.dir.Read("tn.log"), "\r\n" + kFrame + "     \r\n" + kFrame + "\r\n" +
                                         "! 12-25 14:03 *TN* - ABORTED       - \r\n");
}

TEST_F(ActivityLogTest, EntryLinesByMarkerTagAndCaller) {
  struct Case {
    char marker;
    std::string tag;
    bool with_caller;
    std::string dial;
    std::string line;
  } cases[] = {
      {'+', " - VALIDATED     - ", true, "555-1234",
       "+ 12-25 14:03 *TN* - VALIDATED     - John Smith at 555-1234"},
      {' ', " - INACTIVITY    - ", true, "",  // no number chosen yet: no " at "
       "  12-25 14:03 *TN* - INACTIVITY    - John Smith"},
      {'!', " - ERR : Bad Number Detection", false, "555-1234",
       "! 12-25 14:03 *TN* - ERR : Bad Number Detection"},  // no caller: ends at the tag
      {'#', " - PHONE DUPE    - ", true, "5551234",
       "# 12-25 14:03 *TN* - PHONE DUPE    - John Smith at 5551234"},
  };
  // One file takes all four cases: the first creates it with the header, the others append behind
  // it.
  log.ComposeLogHeader();
  std::string expected = kHeader;
  for (const Case& c : cases) {
    caller.DialString = c.dial;
    Log(c.marker, c.tag, c.with_caller);
    expected += c.line + "\r\n";
    if (c.with_caller) {
      // The stamp up to " *TN*" takes 18 characters and the padded tag 19, so the name starts at
      // index 37 whatever the outcome.
      EXPECT_EQ(c.line.find("John Smith"), 37u);  // column 38
    }
  }
  EXPECT_EQ(fake.dir.Read("tn.log"), expected);
}

TEST_F(ActivityLogTest, ControlCodesInNameAndNumberBecomeQuestionMarks) {
  // The length 10 is spelled out because a NUL sits inside the name and would end a plain literal
  // there. Each control code becomes one "?", so the length is kept, while the blank, "~" and the
  // byte 0x80 pass unchanged.
  caller = {std::string("Jo\r\nhn\x1b\x7f\0X", 10), "555\t12\n34\x1f ~\x80"};
  Log('+', " - VALIDATED     - ", true);
  std::string log = fake.dir.Read("tn.log");
  EXPECT_NE(log.find("+ 12-25 14:03 *TN* - VALIDATED     - Jo??hn???X at 555?12?34? ~\x80\r\n"),
            std::string::npos)
      << log;
}

TEST_F(ActivityLogTest, HeaderOnlyWhenTheFileIsCreated) {
  fake.dir.Write("tn.log", "kept\r\n");  // someone else's file
  Log(' ', " - NO CONNECT    - ", false);
  EXPECT_EQ(fake.dir.Read("tn.log"), "kept\r\n  12-25 14:03 *TN* - NO CONNECT    - \r\n");

  // The same log object must notice that its file is gone: the next line brings the header back,
  // and the one after it does not.
  unlink(fake.dir.Path("tn.log").c_str());  // deleted during a DOS shell
  Log(' ', " - NO CONNECT    - ", false);
  Log(' ', " - NO CONNECT    - ", false);
  EXPECT_EQ(fake.dir.Read("tn.log"), "\r\n" + kFrame + "     \r\n" + kFrame + "\r\n" +
                                         "  12-25 14:03 *TN* - NO CONNECT    - \r\n" +
                                         "  12-25 14:03 *TN* - NO CONNECT    - \r\n");
}

TEST_F(ActivityLogTest, AnExistingLogInAnotherCaseIsAppendedTo) {
  // Only the upper-case name exists while the path says tn.log. A second file under the lower-case
  // name would split the log in two.
  fake.dir.Write("TN.LOG", "old\r\n");
  Log(' ', " - NO CONNECT    - ", false);
  EXPECT_EQ(fake.dir.Read("TN.LOG"), "old\r\n  12-25 14:03 *TN* - NO CONNECT    - \r\n");
  EXPECT_FALSE(fake.dir.Exists("tn.log"));
}

TEST_F(ActivityLogTest, ALogThatCannotBeOpenedDropsTheLineAndTheRunGoesOn) {
  mkdir(fake.dir.Path("logdir").c_str(), 0755);
  // No path at all, a directory that does not exist, and a path that is itself a directory.
  const char* paths[] = {"", "nowhere/tn.log", "logdir"};
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    this->path = path;
    EXPECT_FALSE(Log('!', " - ABORTED       - ", true));
    EXPECT_FALSE(error.empty());
    if (*path == '\0') {
      EXPECT_EQ(LogLineNotWritten(error), "\r\nLog line not written: no LOGPATH is set\r\n");
    }
  }
  // A failed line must not create the missing directory as a side effect.
  EXPECT_FALSE(fake.dir.Exists("nowhere"));
  struct stat st;
  ASSERT_EQ(stat(fake.dir.Path("logdir").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// Board nodes share one log: sixteen processes start writing to a log that
// does not exist yet, all at once. Exactly one of them writes the header,
// and every line arrives whole.
TEST_F(ActivityLogTest, NodesWritingOneNewLogAtOnce) {
  constexpr int kNodes = 16, kLines = 50;
  const std::string path = fake.dir.Path("shared.log");
  // The pipe is a starting gate. Nobody writes to it: the children block in read until the last
  // write end is closed, which happens when the parent closes its own after the final fork.
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  std::vector<pid_t> children;
  for (int node = 0; node < kNodes; ++node) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Each child inherits a write end. Left open, it would keep end of file from ever arriving,
      // and all the children would hang.
      close(start[1]);
      char byte;
      if (read(start[0], &byte, 1) != 0) {
        _exit(2);  // released together at end of file
      }
      this->path = path;
      caller.UserName = "Node " + std::to_string(node);
      // Every child has a copy of the same stopped clock, so the header is the same text whichever
      // node writes it.
      log.ComposeLogHeader();
      for (int line = 0; line < kLines; ++line) {
        caller.DialString = std::to_string(line);
        Log('+', " - VALIDATED     - ", true);
      }
      // Leaves without destructors or exit handlers, so that a child does not run the fixture's
      // clean-up or the rest of the test program.
      _exit(0);
    }
    children.push_back(child);
  }
  close(start[0]);
  close(start[1]);
  // The log is read only after every child has ended. Exit code 2 would mean that a child got past
  // the gate by something other than end of file.
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string log = fake.dir.Read("shared.log");
  ASSERT_EQ(log.substr(0, kHeader.size()), kHeader);
  std::set<std::string> lines;
  for (size_t at = kHeader.size(); at < log.size();) {
    size_t end = log.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    std::string line = log.substr(at, end - at);
    // Searching backwards from position 0 tests the prefix only. A second header or a torn line
    // further down fails here.
    EXPECT_EQ(line.rfind("+ 12-25 14:03 *TN* - VALIDATED     - Node ", 0), 0u) << line;
    EXPECT_TRUE(lines.insert(line).second) << "twice: " << line;
    at = end + 2;
  }
  // Node and line number make every entry unique, so 16 x 50 = 800 different lines prove that none
  // was lost.
  EXPECT_EQ(lines.size(), static_cast<size_t>(kNodes * kLines));
  EXPECT_TRUE(lines.count("+ 12-25 14:03 *TN* - VALIDATED     - Node 15 at 49"));
}

}  // namespace
}  // namespace tornelle
