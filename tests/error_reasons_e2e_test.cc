// What the operator reads when the real door cannot use its port or its
// files, run as an unprivileged user (nobody) so that permissions count:
// the specified line first, then the reason the system gave, and for a
// refused port, the group the board's user needs.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "platform/testing/fake_platform.h"

namespace tornelle {
namespace {

using ::testing::HasSubstr;

#if defined(TORNELLE_BINARY)

// Serves as both user id and group id in AsNobody, so the door has neither root's rights nor
// root's group.
constexpr uid_t kNobody = 65534;
// The two literals are joined at compile time, so TORNELLE_SOURCE_DIR must be defined as a quoted
// string.
constexpr char kRecord[] = TORNELLE_SOURCE_DIR "/tests/data/exitinfo_record.bin";

struct Outcome {
  // Stays -1 when the command did not exit by itself, for example when a signal ended the shell.
  int code = -1;
  std::string text;  // the local output, its line breaks made blanks
};

class ErrorReasonsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // Root is needed to change user through setpriv and to give the test port another group. A
    // skip here in SetUp also keeps the test body from running.
    if (geteuid() != 0) {
      GTEST_SKIP() << "needs root to run the door as another user";
    }
    if (system("command -v setpriv >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "setpriv is not installed";
    }
    // Lets nobody enter the directory and read in it, but not create files there.
    chmod(dir_.path().c_str(), 0755);
    // Asked as nobody, because a directory on the way to the program may be closed to that user
    // even when the program itself is executable.
    if (AsNobody("test -x '" + std::string(TORNELLE_BINARY) + "'") != 0) {
      GTEST_SKIP() << "nobody may not run " << TORNELLE_BINARY;
    }
    std::ifstream record(kRecord, std::ios::binary);
    dir_.Write("EXITINFO.BBS", std::string(std::istreambuf_iterator<char>(record), {}));
  }

  int AsNobody(const std::string& command) const {
    // --clear-groups drops the groups inherited from root; one of them could open the port and
    // spoil the refusal. If cd fails, the command is not run and its failure is returned.
    const std::string line =
        "cd '" + dir_.path() + "' && setpriv --reuid=" + std::to_string(kNobody) +
        " --regid=" + std::to_string(kNobody) + " --clear-groups -- " + command;
    const int status = system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  Outcome RunDoor(const std::string& config) const {
    Outcome outcome;
    // The shell opens `out` as root before setpriv changes the user, so the output is caught
    // although nobody cannot write here.
    outcome.code =
        AsNobody("'" + std::string(TORNELLE_BINARY) + "' " + config + " </dev/null >out 2>&1");
    std::string text = dir_.Read("out");
    // Joins the lines so that one expected string can span them: "run.\r\ncannot" becomes "run.
    // cannot".
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    std::replace(text.begin(), text.end(), '\n', ' ');
    outcome.text = text;
    return outcome;
  }

  void WriteConfig(const std::string& name, const std::string& lines) const {
    dir_.Write(name, "SYSOPNAME Jane Sysop\r\nLOGPATH tn.log\r\n" + lines);
    // Makes the file readable for nobody whatever the umask; a test that wants it refused must
    // tighten the mode afterwards.
    chmod(dir_.Path(name).c_str(), 0644);
  }

  TempDir dir_;
};

TEST_F(ErrorReasonsEndToEnd, ARefusedPortNamesTheGroupTheBoardsUserNeeds) {
  const group* dialout = getgrnam("dialout");
  if (dialout == nullptr) {
    GTEST_SKIP() << "no dialout group";
  }
  // A pseudo-terminal made to look like a serial port: group dialout, 0660.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string device = ptsname(master);
  // Must come after grantpt, which sets the owner, group and mode of the slave itself. With 0660,
  // nobody is neither owner nor in the group, so opening fails with "Permission denied".
  ASSERT_EQ(chown(device.c_str(), 0, dialout->gr_gid), 0);
  ASSERT_EQ(chmod(device.c_str(), 0660), 0);
  WriteConfig("tn.cfg", "PORTDEVICE " + device + "\r\n");

  const Outcome outcome = RunDoor("tn.cfg");
  // The master stays open until the door has ended, since closing it earlier would take the slave
  // device away and change the reason reported.
  close(master);
  EXPECT_EQ(outcome.code, 6);
  EXPECT_THAT(outcome.text,
              HasSubstr("Tornelle could not Initialize FOSSIL driver. cannot open " + device +
                        ": Permission denied; the board's user (nobody) "
                        "needs the group dialout of " +
                        device + ": sudo usermod -aG dialout nobody, then log in again"));
}

TEST_F(ErrorReasonsEndToEnd, FilesThatCannotBeUsedSayWhyAfterTheSpecifiedLine) {
  WriteConfig("locked.cfg", "PORTDEVICE none\r\n");
  chmod(dir_.Path("locked.cfg").c_str(), 0600);  // root's alone
  // 100 bytes against the 476 of a full record, the two figures that the last case expects in the
  // message.
  dir_.Write("short.bbs", std::string(100, '\0'));
  WriteConfig("short.cfg", "PORTDEVICE none\r\nEXITINFOPATH short.bbs\r\n");
  struct Case {
    const char* config;
    std::string text;
  };
  // missing.cfg is deliberately not written. All three cases end with code 1, unlike the refused
  // port's 6.
  for (const Case& c : {
           Case{"locked.cfg",
                "Could not open locked.cfg - aborting run. cannot open locked.cfg: Permission "
                "denied"},
           Case{"missing.cfg",
                "Could not open missing.cfg - aborting run. cannot open missing.cfg: No such file "
                "or directory"},
           Case{"short.cfg",
                "Could not open short.bbs - aborting run. short.bbs is shorter than one record: "
                "100 of 476 bytes"},
       }) {
    SCOPED_TRACE(c.config);
    const Outcome outcome = RunDoor(c.config);
    EXPECT_EQ(outcome.code, 1);
    EXPECT_THAT(outcome.text, HasSubstr(c.text));
  }
}

#endif

}  // namespace
}  // namespace tornelle
