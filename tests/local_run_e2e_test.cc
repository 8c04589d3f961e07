// The real `tornelle` program without the simulator: local-mode runs whose
// keys come from its standard input, also on a pseudo-terminal device path,
// where the termios port is used from the first byte to the last.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "end_to_end_fixture_test.h"
#include "platform/testing/loopback_listener.h"

namespace tornelle {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

TEST_F(EndToEndTest, LocalRunIsDrivenFromTheKeysOnStandardInput) {
  WriteFile("EXITINFO.BBS", SampleCaller(0).Image());
  // Menu choice, the long-distance answer, Enter for the call-back, password.
  EXPECT_EQ(RunDoor("", "1\rN\r\rsecret\r"), 0);
  EXPECT_THAT(LogLines(), ElementsAre("+ *TN* - VALIDATED     - John Smith at 5551234"));
  ExitInfoRecord expected = SampleCaller(0);
  expected.SetSecurityLevel(50);
  expected.SetTimeLimit(90);
  expected.SetFlags(0, 0xFF);
  EXPECT_EQ(DropFile().Image(), expected.Image());
  EXPECT_EQ(ReadFile("users.dup"), "");  // local callers are not recorded
  std::string shown = ReadFile("door.out");
  EXPECT_THAT(shown, HasSubstr("* LOCAL *"));
  EXPECT_THAT(shown, HasSubstr("Hello John Smith..."));
  EXPECT_THAT(shown, HasSubstr("Welcome aboard, validated caller."));
}

TEST_F(EndToEndTest, NothingListeningAtTheNetworkPortEndsWithSix) {
  port_device_ = "rfc2217://127.0.0.1:" + FreeLoopbackPort();

  EXPECT_EQ(RunDoor(), 6);
  EXPECT_THAT(LogLines(), ElementsAre("! *TN* - ABORTED       - ", "  *TN* - ERR : NO FOSSIL"));
  EXPECT_THAT(ReadFile("door.out"), HasSubstr("Tornelle could not Initialize FOSSIL driver."));
  EXPECT_EQ(DropFile().Image(), SampleCaller().Image());
}

// A PORTDEVICE that opens but is no terminal: a character device that is
// none, and a plain file.
TEST_F(EndToEndTest, APortDeviceThatIsNoTerminalEndsWithSix) {
  WriteFile("modem.txt", "not a modem");
  for (const std::string& device : {std::string("/dev/null"), Path("modem.txt")}) {
    SCOPED_TRACE(device);
    WriteFile("tn.log", "");
    port_device_ = device;
    EXPECT_EQ(RunDoor(), 6);
    EXPECT_THAT(LogLines(), ElementsAre("! *TN* - ABORTED       - ", "  *TN* - ERR : NO FOSSIL"));
    EXPECT_THAT(ReadFile("door.out"), HasSubstr("Inappropriate ioctl for device"));
    EXPECT_EQ(DropFile().Image(), SampleCaller().Image());
  }
  EXPECT_EQ(ReadFile("modem.txt"), "not a modem");
}

// The far end of a pseudo-terminal: records everything the door sends.
class PtyFarEnd {
 public:
  bool Open() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      return false;
    }
    const char* name = ptsname(master_);
    if (name == nullptr) {
      return false;
    }
    slave_path_ = name;
    thread_ = std::thread([this] { Read(); });
    return true;
  }
  ~PtyFarEnd() {
    stop_ = true;
    if (thread_.joinable()) {
      thread_.join();
    }
    if (master_ >= 0) {
      close(master_);
    }
  }
  const std::string& slave_path() const { return slave_path_; }

  /// Stops reading and gives everything the door sent, also what is still
  /// on its way through the pseudo-terminal.
  std::string Finish() {
    stop_ = true;
    if (thread_.joinable()) {
      thread_.join();
    }
    char buffer[4096];
    for (pollfd fd{master_, POLLIN, 0}; poll(&fd, 1, 100) > 0 && (fd.revents & POLLIN);) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) {
        break;
      }
      received_.append(buffer, static_cast<size_t>(n));
    }
    return received_;
  }

 private:
  void Read() {
    while (!stop_) {
      pollfd fd{master_, POLLIN, 0};
      int ready = poll(&fd, 1, 20);
      if (ready > 0 && (fd.revents & POLLIN)) {
        char buffer[512];
        ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0) {
          received_.append(buffer, static_cast<size_t>(n));
        }
      } else if (ready > 0) {
        // No one has the device open (yet, or any more).
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
  }

  int master_ = -1;
  std::string slave_path_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::string received_;
};

// A pseudo-terminal cannot report carrier, so only a local run can use it
// (a remote one is refused at start).
TEST_F(EndToEndTest, LocalRunOnAPseudoTerminalUsesTheTermiosPortToTheEnd) {
  WriteFile("EXITINFO.BBS", SampleCaller(0).Image());
  PtyFarEnd line;
  ASSERT_TRUE(line.Open());
  port_device_ = line.slave_path();
  EXPECT_EQ(RunDoor("", "1\rN\r\rsecret\r"), 0);
  std::string sent = line.Finish();
  EXPECT_THAT(LogLines(), ElementsAre("+ *TN* - VALIDATED     - John Smith at 5551234"));
  EXPECT_EQ(DropFile().SecurityLevel(), 50);
  // Raw output: the door's CR LF arrive as they were sent, no added CR.
  EXPECT_THAT(sent, HasSubstr("\r\nTornelle 1.15R \r\n"));
  EXPECT_THAT(sent, HasSubstr("Click!ATH1\r\nATH0\r\nATZ\r"));
  EXPECT_THAT(sent, Not(HasSubstr("ATDT")));
  EXPECT_THAT(sent, HasSubstr("Hello John Smith...\r\n"));
  EXPECT_THAT(sent, HasSubstr("Welcome aboard, validated caller.\r\n"));
}

TEST_F(EndToEndTest, LongGoodbyeFileArrivesWholeOverAPseudoTerminal) {
  std::string sent;
  WriteFile("ld.txt", LongGoodbyeFile(&sent));
  WriteFile("EXITINFO.BBS", SampleCaller(0).Image());
  PtyFarEnd line;
  ASSERT_TRUE(line.Open());
  port_device_ = line.slave_path();
  EXPECT_EQ(RunDoor("LONGDISTANCE NOLDCALL\r\n", "1\rY\r"), 7);
  const std::string received = line.Finish();
  const size_t start = received.find("line 0 ");
  ASSERT_NE(start, std::string::npos);
  EXPECT_TRUE(received.compare(start, sent.size(), sent) == 0) << "bytes lost or changed";
}

// Opening the line would leave its mark on the terminal: raw mode while
// open, and HUPCL off for good afterwards.
TEST_F(EndToEndTest, CheckDoesNotOpenAStdioLineInAnyLetterCase) {
  for (const char* word : {"STDIO", "Stdio"}) {
    SCOPED_TRACE(word);
    PtyFarEnd terminal;
    ASSERT_TRUE(terminal.Open());
    const int line = open(terminal.slave_path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(line, 0);
    termios before{};
    ASSERT_EQ(tcgetattr(line, &before), 0);
    before.c_cflag |= HUPCL;
    before.c_lflag |= ICANON | ECHO;
    ASSERT_EQ(tcsetattr(line, TCSANOW, &before), 0);
    port_device_ = word;
    WriteConfig();

    RunTornelle({TORNELLE_BINARY, "--check"}, terminal.slave_path(), "door.out");
    termios after{};
    ASSERT_EQ(tcgetattr(line, &after), 0);
    close(line);
    EXPECT_THAT(ReadFile("door.out"),
                HasSubstr("  PORTDEVICE        line 24    \"" + std::string(word) +
                          "\": the line on standard input and output; not opened by the check."));
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
  }
}

}  // namespace
}  // namespace tornelle
