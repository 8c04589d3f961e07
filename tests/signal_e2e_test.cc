// The real `tornelle` program interrupted from outside: signals at each
// stage of a run over RFC 2217 and on a pseudo-terminal port, a standard
// output that nobody reads or that has closed, and a line handed down as
// standard input and output that closes. Every run must end in a planned
// way: its log line, its exit code, the port and its lock let go.
#include <dirent.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "end_to_end_fixture_test.h"

namespace tornelle {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

// The caller asks for a call-back, which connects after a while, and waits
// at the password prompt.
constexpr char kCallBackToThePassword[] =
    "caller-pause 0.3s\n"
    "script first-call\n"
    "  expect \"Select a Phone Number or Option: \"\n"
    "  send \"1\\r\"\n"
    "  expect \"<Y/N>\"\n"
    "  send \"N\\r\"\n"
    "  expect \"Press <ENTER>.\"\n"
    "  send \"\\r\"\n"
    "end\n"
    "dial 555-1234 connect 2400 after 4s\n"
    "script call-back\n"
    "  expect \"Please enter your password carefully: \"\n"
    "end\n";

struct StageSignal {
  const char* stage;
  std::string reached;  // in the simulator's log once the door is there
  int number;
  int code;
  std::vector<std::string> log;
};

void PrintTo(const StageSignal& c, std::ostream* os) {
  *os << c.stage << " " << sigabbrev_np(c.number);
}

class SignalledRunTest : public EndToEndTest, public ::testing::WithParamInterface<StageSignal> {};

TEST_P(SignalledRunTest, EndsAsPlannedWithItsLogLineAndTheLineHungUp) {
  const StageSignal& c = GetParam();
  StartSim(kCallBackToThePassword);
  bool sent = false;
  const int code = RunDoor("", "", [&](pid_t door) {
    if (!sent && SimLog().find(c.reached) != std::string::npos) {
      sent = kill(door, c.number) == 0;
    }
  });
  ASSERT_TRUE(sent) << SimLog();
  EXPECT_EQ(code, c.code);
  EXPECT_THAT(LogLines(), ElementsAreArray(c.log));
  EXPECT_EQ(DropFile().Image(), SampleCaller().Image());
  // The door dropped DTR once more after the signal, before it let go.
  const std::string sim = SimLog();
  const std::string after = sim.substr(sim.find(c.reached));
  EXPECT_THAT(after.substr(0, after.find("CLIENT closed")), HasSubstr("DTR off"));
  // While dialling, the modem in its command state gets the notice instead.
  if (c.code == 1 && c.stage != std::string("Dialling")) {
    EXPECT_THAT(Transcript(), HasSubstr("\a\r\nTornelle is aborting... Please notify the Sysop."));
  }
}

const char kAtMenu[] = "CALLER matched \"Select a Phone Number or Option: \"";
const char kDialling[] = "DIAL \"T5551234\"";
const char kAtPassword[] = "CALLER matched \"Please enter your password carefully: \"";

std::vector<std::string> Stopped(const std::string& signal, const std::string& caller) {
  return {"! *TN* - ABORTED       - " + caller, "  *TN* - ERR : Stopped by " + signal};
}

INSTANTIATE_TEST_SUITE_P(
    Stages, SignalledRunTest,
    ::testing::Values(
        StageSignal{"Menu", kAtMenu, SIGTERM, 1, Stopped("SIGTERM", "John Smith")},
        StageSignal{"Menu", kAtMenu, SIGINT, 1, Stopped("SIGINT", "John Smith")},
        StageSignal{"Menu", kAtMenu, SIGQUIT, 1, Stopped("SIGQUIT", "John Smith")},
        StageSignal{"Menu", kAtMenu, SIGHUP, 9, {"! *TN* - LOST CARRIER  - John Smith"}},
        StageSignal{"Dialling", kDialling, SIGTERM, 1, Stopped("SIGTERM", "John Smith at 5551234")},
        StageSignal{
            "Dialling", kDialling, SIGHUP, 9, {"! *TN* - LOST CARRIER  - John Smith at 5551234"}},
        StageSignal{"Password", kAtPassword, SIGQUIT, 1,
                    Stopped("SIGQUIT", "John Smith at 5551234")},
        StageSignal{"Password",
                    kAtPassword,
                    SIGHUP,
                    9,
                    {"! *TN* - LOST CARRIER  - John Smith at 5551234"}}),
    [](const auto& info) {
      return std::string(info.param.stage) + sigabbrev_np(info.param.number);
    });

// The far end of a pseudo-terminal port: keeps the slave open (so its
// settings can be read before and after the door) and records what the
// door sends.
class PtyLine {
 public:
  PtyLine() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      return;
    }
    slave_path_ = ptsname(master_);
    slave_ = open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    reader_ = std::thread([this] { Read(); });
  }
  ~PtyLine() {
    stop_ = true;
    if (reader_.joinable()) {
      reader_.join();
    }
    close(slave_);
    close(master_);
  }
  bool ok() const { return slave_ >= 0; }
  const std::string& slave_path() const { return slave_path_; }
  termios Settings() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }
  bool Received(const std::string& text) {
    std::lock_guard<std::mutex> hold(mutex_);
    return received_.find(text) != std::string::npos;
  }

 private:
  void Read() {
    while (!stop_) {
      pollfd fd{master_, POLLIN, 0};
      if (poll(&fd, 1, 20) > 0 && (fd.revents & POLLIN)) {
        char buffer[512];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0) {
          std::lock_guard<std::mutex> hold(mutex_);
          received_.append(buffer, static_cast<size_t>(n));
        }
      }
    }
  }

  int master_ = -1;
  int slave_ = -1;
  std::string slave_path_;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string received_;
};

// The UUCP lock files in /var/lock that name `pid`.
std::vector<std::string> LocksOf(pid_t pid) {
  std::vector<std::string> found;
  DIR* dir = opendir("/var/lock");
  if (dir == nullptr) {
    return found;
  }
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (!name.starts_with("LCK..")) {
      continue;
    }
    std::ifstream in("/var/lock/" + name);
    pid_t owner = 0;
    if (in >> owner && owner == pid) {
      found.push_back(name);
    }
  }
  closedir(dir);
  return found;
}

class SignalledPtyRunTest : public EndToEndTest, public ::testing::WithParamInterface<int> {};

TEST_P(SignalledPtyRunTest, LetsGoOfTheLockAndGivesTheSettingsBack) {
  if (access("/var/lock", W_OK) != 0) {
    GTEST_SKIP() << "/var/lock is not writable here: the door would take no lock";
  }
  PtyLine line;
  ASSERT_TRUE(line.ok());
  const termios before = line.Settings();
  port_device_ = line.slave_path();
  // A pseudo-terminal serves only local runs; the operator's keyboard stays
  // open and silent.
  WriteFile("EXITINFO.BBS", SampleCaller(0).Image());
  int keys[2];
  ASSERT_EQ(pipe2(keys, O_CLOEXEC), 0);
  const int out = open(Path("door.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const pid_t door = StartDoor("", keys[0], out);
  close(keys[0]);
  close(out);
  bool signalled = false;
  std::vector<std::string> locks_while_running;
  const int code = AwaitDoor(door, [&](pid_t) {
    if (!signalled && line.Received("Select a Phone Number or Option: ")) {
      signalled = true;
      locks_while_running = LocksOf(door);
      kill(door, GetParam());
    }
  });
  close(keys[1]);
  ASSERT_TRUE(signalled);
  EXPECT_EQ(code, GetParam() == SIGHUP ? 9 : 1);
  EXPECT_EQ(LogLines().size(), GetParam() == SIGHUP ? 1u : 2u);
  EXPECT_EQ(locks_while_running.size(), 1u);
  EXPECT_THAT(LocksOf(door), ElementsAre());
  const termios after = line.Settings();
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(DropFile().Image(), SampleCaller(0).Image());
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalledPtyRunTest, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// Where the door's standard output goes in a whole validated call-back
// (with a reader, the run is CalledBackCallerWithTheRightPasswordIsValidated).
enum class Output { kClosedPipe, kPipeNobodyReads };

void PrintTo(Output output, std::ostream* os) {
  *os << (output == Output::kClosedPipe ? "a closed pipe" : "a pipe nobody reads");
}

class LocalOutputTest : public EndToEndTest, public ::testing::WithParamInterface<Output> {};

TEST_P(LocalOutputTest, NeverHoldsTheRunUp) {
  // More than a small pipe holds, shown to the caller and the operator.
  std::string goodbye;
  for (int i = 0; i < 200; ++i) {
    goodbye += "Welcome aboard, validated caller. Line " + std::to_string(i) + ".\r\n";
  }
  WriteFile("valid.txt", goodbye);
  StartSim(std::string(kCallerAsksForCallBack) +
           "dial 555-1234 connect 2400 after 1s\n"
           "script call-back\n"
           "  expect \"Please enter your password carefully: \"\n"
           "  send \"secret\\r\"\n"
           "end\n");
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  fcntl(out[1], F_SETPIPE_SZ, 4096);  // the smallest pipe: full at once
  const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t door = StartDoor("", in, out[1]);
  close(in);
  close(out[1]);
  if (GetParam() == Output::kClosedPipe) {
    close(out[0]);
    out[0] = -1;
  }
  EXPECT_EQ(AwaitDoor(door), 0);
  if (out[0] >= 0) {
    close(out[0]);
  }
  EXPECT_THAT(LogLines(), ElementsAre("+ *TN* - VALIDATED     - John Smith at 5551234"));
  EXPECT_EQ(DropFile().SecurityLevel(), 50);
  EXPECT_THAT(Transcript(), HasSubstr("Line 199.\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Outputs, LocalOutputTest,
                         ::testing::Values(Output::kClosedPipe, Output::kPipeNobodyReads),
                         [](const auto& info) {
                           return info.param == Output::kClosedPipe ? "ClosedPipe"
                                                                    : "PipeNobodyReads";
                         });

TEST_F(EndToEndTest, ALogAtTheFileSizeLimitIsAWriteErrorNotTheDoorsEnd) {
  WriteFile("EXITINFO.BBS", SampleCaller(0).Image());
  const std::string full_log(4096, 'x');
  WriteFile("tn.log", full_log);
  WriteFile("keys.in", "1\rN\r\rsecret\r");
  const int in = open(Path("keys.in").c_str(), O_RDONLY | O_CLOEXEC);
  const int out = open(Path("door.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // The door inherits a file-size limit the log has reached; this test's own
  // limit is put back at once.
  rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit limited = before;
  limited.rlim_cur = full_log.size();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const pid_t door = StartDoor("", in, out);
  setrlimit(RLIMIT_FSIZE, &before);
  close(in);
  close(out);
  EXPECT_EQ(AwaitDoor(door), 0);
  EXPECT_EQ(DropFile().SecurityLevel(), 50);  // upgraded before the log line
  EXPECT_EQ(ReadFile("tn.log"), full_log);
  EXPECT_THAT(ReadFile("door.out"), HasSubstr("Log line not written: "));
}

// The line as the door's standard input and output, closed by the far end
// while a local run waits at the menu for the operator on that line.
enum class Line { kPipes, kPseudoTerminal };

void PrintTo(Line line, std::ostream* os) {
  *os << (line == Line::kPipes ? "pipes" : "a pseudo-terminal");
}

class ClosedStdioLineTest : public EndToEndTest, public ::testing::WithParamInterface<Line> {};

TEST_P(ClosedStdioLineTest, IsALostCarrier) {
  port_device_ = "stdio";
  WriteFile("EXITINFO.BBS", SampleCaller(0).Image());
  int far_end = -1;
  int in = -1;
  int out = -1;
  if (GetParam() == Line::kPipes) {
    int keys[2];
    ASSERT_EQ(pipe2(keys, O_CLOEXEC), 0);
    far_end = keys[1];
    in = keys[0];
    out = open(Path("door.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  } else {
    far_end = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(far_end, 0);
    ASSERT_EQ(grantpt(far_end), 0);
    ASSERT_EQ(unlockpt(far_end), 0);
    in = open(ptsname(far_end), O_RDWR | O_NOCTTY | O_CLOEXEC);
    out = in;
  }
  const pid_t door = StartDoor("", in, out);
  close(in);
  if (out != in) {
    close(out);
  }
  std::string seen;
  auto closed_at = std::chrono::steady_clock::now();
  const int code = AwaitDoor(door, [&](pid_t) {
    if (far_end < 0) {
      return;
    }
    if (GetParam() == Line::kPipes) {
      seen = ReadFile("door.out");
    } else {
      char buffer[512];
      pollfd fd{far_end, POLLIN, 0};
      while (poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN)) {
        const ssize_t n = read(far_end, buffer, sizeof buffer);
        if (n <= 0) {
          break;
        }
        seen.append(buffer, static_cast<size_t>(n));
      }
    }
    if (seen.find("Select a Phone Number or Option: ") != std::string::npos) {
      close(far_end);
      far_end = -1;
      closed_at = std::chrono::steady_clock::now();
    }
  });
  ASSERT_LT(far_end, 0) << "the menu never came: " << seen;
  const auto took = std::chrono::steady_clock::now() - closed_at;
  EXPECT_EQ(code, 9);
  EXPECT_THAT(LogLines(), ElementsAre("! *TN* - LOST CARRIER  - John Smith"));
  std::cout << "ended " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
            << " ms after the line closed\n";
}

INSTANTIATE_TEST_SUITE_P(Lines, ClosedStdioLineTest,
                         ::testing::Values(Line::kPipes, Line::kPseudoTerminal),
                         [](const auto& info) {
                           return info.param == Line::kPipes ? "Pipes" : "PseudoTerminal";
                         });

}  // namespace
}  // namespace tornelle
