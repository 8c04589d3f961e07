// A caller on a line that cannot report carrier, from outside with the parts
// a sysop would use: socat listening on loopback and handing the connection
// to the door as its standard input and output (a socket, or two pipes), and
// a pseudo-terminal named by its path. Carrier there would read present with
// nobody behind it, so a remote run ends before the greeting with exit code
// 6, the drop file as it was and nothing sent for a modem. The same drop
// file with a baud rate of 0 is a local run, which validates.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
using Steady = std::chrono::steady_clock;

enum class Line { kSocket, kPipes, kPseudoTerminal };

struct LineRun {
  Line line;
  bool remote;
};

constexpr const char* kCaseNames[] = {"Socket", "Pipes", "PseudoTerminal"};

void PrintTo(const LineRun& run, std::ostream* os) {
  constexpr const char* kNames[] = {"a socket", "pipes", "a pseudo-terminal path"};
  *os << (run.remote ? "a remote run on " : "a local run on ")
      << kNames[static_cast<int>(run.line)];
}

// What a person at the far end answers, each after a moment's pause.
using Script = std::vector<std::pair<std::string, std::string>>;

const Script kLocalOperator = {{"Select a Phone Number or Option: ", "1\r"},
                               {"<Y/N>", "N\r"},
                               {"Press <ENTER>.", "\r"},
                               {"Please enter your password carefully: ", "secret\r"}};

// Reads `fd` until it ends or `until`, answering `script` as its prompts
// come; gives everything read.
std::string Converse(int fd, const Script& script, Steady::time_point until) {
  std::string heard;
  size_t step = 0, searched_from = 0;
  while (Steady::now() < until) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 20) <= 0) {
      continue;
    }
    char chunk[512];
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) {
      break;  // the door is gone (a pseudo-terminal's master reads EIO)
    }
    heard.append(chunk, static_cast<size_t>(n));
    if (step < script.size()) {
      const size_t found = heard.find(script[step].first, searched_from);
      if (found != std::string::npos) {
        searched_from = found + script[step].first.size();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::string& answer = script[step++].second;
        if (write(fd, answer.data(), answer.size()) < 0) {
          break;
        }
      }
    }
  }
  return heard;
}

int ConnectTo(int port, Steady::time_point until) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  while (Steady::now() < until) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      return fd;
    }
    close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

class LineWithoutCarrierTest : public EndToEndTest, public ::testing::WithParamInterface<LineRun> {
 protected:
  static constexpr auto kGuard = std::chrono::seconds(30);

  // The door behind socat, which listens on loopback and gives the one
  // connection it takes to the door as a socketpair or as two pipes. The
  // shell around the door keeps its exit code, which socat does not give.
  int RunBehindSocat(bool pipes, const Script& script, std::string* heard) {
    WriteConfig();
    const int port = std::stoi(FreeLoopbackPort());
    const std::string door = "SYSTEM:cd " + Path("") + " && " + TORNELLE_BINARY +
                             "; echo $? >door.code" + (pipes ? ",pipes" : "");
    const std::string listen = "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr";
    const std::string errors = Path("socat.err");
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    const int log = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const char* argv[] = {"socat", listen.c_str(), door.c_str(), nullptr};
    const pid_t socat = fork();
    if (socat == 0) {
      dup2(null, 0);
      dup2(log, 1);
      dup2(log, 2);
      execvp(argv[0], const_cast<char**>(argv));
      _exit(127);
    }
    close(null);
    close(log);
    const auto until = Steady::now() + kGuard;
    const int caller = ConnectTo(port, until);
    EXPECT_GE(caller, 0) << ReadFile("socat.err");
    if (caller >= 0) {
      *heard = Converse(caller, script, until);
      close(caller);
    }
    int status = 0;
    while (waitpid(socat, &status, WNOHANG) == 0 && Steady::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (waitpid(socat, &status, WNOHANG) == 0) {
      kill(socat, SIGKILL);
      waitpid(socat, &status, 0);
      ADD_FAILURE() << "socat did not end";
    }
    const std::string code = ReadFile("door.code");
    return code.empty() ? -1 : std::stoi(code);
  }

  // The door on a pseudo-terminal named by its path, which stays for the
  // check after the run; the operator of a local run types on the door's
  // standard input.
  int RunOnPseudoTerminal(const std::string& keys, std::string* heard) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(master_, 0);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      return -1;
    }
    port_device_ = ptsname(master_);
    const auto read_all = [&] {
      char chunk[512];
      for (ssize_t n; (n = read(master_, chunk, sizeof chunk)) > 0;) {
        heard->append(chunk, static_cast<size_t>(n));
      }
    };
    const int code = RunDoor("", keys, [&](pid_t) { read_all(); });
    read_all();
    return code;
  }

  ~LineWithoutCarrierTest() override {
    if (master_ >= 0) {
      close(master_);
    }
  }

  int RunLine(const LineRun& run, std::string* heard) {
    switch (run.line) {
      case Line::kSocket:
      case Line::kPipes:
        port_device_ = "stdio";
        return RunBehindSocat(run.line == Line::kPipes, run.remote ? Script{} : kLocalOperator,
                              heard);
      case Line::kPseudoTerminal:
        return RunOnPseudoTerminal(run.remote ? "" : "1\rN\r\rsecret\r", heard);
    }
    return -1;
  }

  // How the log and the check name the line.
  std::string LineName(Line line) const {
    switch (line) {
      case Line::kSocket:
        return "stdio (a socket)";
      case Line::kPipes:
        return "stdio (a pipe)";
      case Line::kPseudoTerminal:
        return port_device_ + " (a terminal without modem lines)";
    }
    return "";
  }

  int master_ = -1;
};

TEST_P(LineWithoutCarrierTest, RefusesARemoteCallerAndServesALocalRun) {
  if (GetParam().line != Line::kPseudoTerminal && system("command -v socat >/dev/null") != 0) {
    GTEST_SKIP() << "socat is not installed";
  }
  const ExitInfoRecord caller = SampleCaller(GetParam().remote ? 2400 : 0);
  WriteFile("EXITINFO.BBS", caller.Image());
  std::string heard;
  const int code = RunLine(GetParam(), &heard);
  const std::string line = LineName(GetParam().line);

  if (GetParam().remote) {
    EXPECT_EQ(code, 6);
    EXPECT_THAT(LogLines(), ElementsAre("! *TN* - ABORTED       - ",
                                        "  *TN* - ERR : " + line + " cannot report carrier"));
    EXPECT_EQ(DropFile().Image(), caller.Image());
    // Neither the greeting nor anything for a modem: only the notice.
    EXPECT_EQ(heard, "\a\r\nTornelle is aborting... Please notify the Sysop.\r\n");
  } else {
    EXPECT_EQ(code, 0);
    EXPECT_THAT(LogLines(), ElementsAre("+ *TN* - VALIDATED     - John Smith at 5551234"));
    EXPECT_EQ(DropFile().SecurityLevel(), 50);
    EXPECT_THAT(heard, HasSubstr("Hello John Smith..."));
    EXPECT_THAT(heard, Not(HasSubstr("ATDT")));
  }

  // The check, with the drop file as the run found it.
  WriteFile("EXITINFO.BBS", caller.Image());
  const int checked = RunTornelle({TORNELLE_BINARY, "--check"}, "/dev/null", "check.out");
  const std::string report = ReadFile("check.out");
  if (GetParam().line != Line::kPseudoTerminal) {
    EXPECT_THAT(report, HasSubstr("A remote caller needs a line that reports carrier there"));
  } else if (GetParam().remote) {
    EXPECT_EQ(checked, 1);
    EXPECT_THAT(report, HasSubstr(": the port " + line +
                                  " cannot report carrier, so no call-back can be proven on it"));
  } else {
    EXPECT_THAT(report,
                HasSubstr("; it is a terminal without modem lines and cannot report "
                          "carrier, so no call-back can be proven on it: only a local run"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineWithoutCarrierTest,
    ::testing::Values(LineRun{Line::kSocket, true}, LineRun{Line::kPipes, true},
                      LineRun{Line::kPseudoTerminal, true}, LineRun{Line::kSocket, false},
                      LineRun{Line::kPipes, false}, LineRun{Line::kPseudoTerminal, false}),
    [](const ::testing::TestParamInfo<LineRun>& info) {
      return std::string(info.param.remote ? "Remote" : "Local") +
             kCaseNames[static_cast<int>(info.param.line)];
    });

}  // namespace
}  // namespace tornelle
