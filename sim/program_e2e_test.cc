// The tornelle-sim program from outside: its command line, its exit codes,
// its log, and the interactive caller on a pseudo-terminal. Real processes
// in real time; every wait has a generous deadline and nothing is timed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/raw_client_test.h"

#ifdef TORNELLE_SIM_BINARY
namespace tornelle::sim {
namespace {

using namespace telnet_bytes;
using ComPortAnswer = std::pair<int, std::string>;

constexpr char kTryHelp[] = "Try 'tornelle-sim --help' for more information.\n";
constexpr char kDropKey = 0x1d;  // Ctrl-]

class SimProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tornelle-sim-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    scenario_ = dir_ + "/s.scn";
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {output_, pty_slave_}) {
      if (fd >= 0) {
        close(fd);
      }
    }
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }

  // Starts the program with `args`. Its stdin is `in` (-1: /dev/null), its
  // stdout `out` (-1: a pipe the test reads), its stderr the file "err".
  void Launch(const std::vector<std::string>& args, int in = -1, int out = -1) {
    int pipe_out[2] = {-1, -1};
    if (out < 0) {
      if (output_ >= 0) {
        close(output_);
      }
      ASSERT_EQ(pipe2(pipe_out, O_CLOEXEC), 0);
      out = pipe_out[1];
      output_ = pipe_out[0];
    }
    std::string err = dir_ + "/err";
    pid_ = fork();
    if (pid_ == 0) {
      int null = open("/dev/null", O_RDONLY);
      int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(in >= 0 ? in : null, 0);
      dup2(out, 1);
      dup2(err_fd, 2);
      for (int fd : {null, err_fd}) {
        if (fd > 2) {
          close(fd);
        }
      }
      alarm(20);  // a program that never ends does not hang the tests
      std::vector<char*> argv{const_cast<char*>(TORNELLE_SIM_BINARY)};
      for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
      }
      argv.push_back(nullptr);
      execv(TORNELLE_SIM_BINARY, argv.data());
      _exit(127);
    }
    if (pipe_out[1] >= 0) {
      close(pipe_out[1]);
    }
  }
  // Starts the program on `scenario` and returns the port it printed.
  uint16_t Start(const std::string& scenario, std::vector<std::string> args = {}, int in = -1,
                 int out = -1) {
    std::ofstream(scenario_) << scenario;
    if (args.empty()) {
      args = {"--log",        dir_ + "/sim.log",       "--port-file", dir_ + "/sim.port",
              "--transcript", dir_ + "/sim.transcript"};
    }
    args.insert(args.begin(), {"--scenario", scenario_});
    Launch(args, in, out);
    if (!ReadOutput("\n")) {
      return 0;
    }
    unsigned port = 0;
    EXPECT_EQ(std::sscanf(output_text_.c_str(), "listening on 127.0.0.1:%u\n", &port), 1)
        << output_text_;
    return static_cast<uint16_t>(port);
  }
  // Reads the program's stdout until `text` has arrived, for 5 seconds at most.
  bool ReadOutput(const std::string& text) {
    for (int i = 0; i < 100 && output_text_.find(text) == std::string::npos; ++i) {
      pollfd p{output_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) {
        continue;
      }
      char buffer[512];
      ssize_t n = read(output_, buffer, sizeof buffer);
      if (n <= 0) {
        break;
      }
      output_text_.append(buffer, static_cast<size_t>(n));
    }
    return output_text_.find(text) != std::string::npos;
  }
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Runs the program to its end; returns its exit code.
  int Run(const std::vector<std::string>& args) {
    Launch(args);
    return Wait();
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The share of one processor the program used while the test slept.
  double CpuShareWhileIdle() {
    auto cpu = [this] {
      std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
      std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
      std::istringstream fields(text.substr(text.rfind(')') + 2));
      std::string field;
      long ticks = 0;
      for (int i = 0; i < 13 && fields >> field; ++i) {
        if (i >= 11) {
          ticks += std::stol(field);  // user and system time
        }
      }
      return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
    };
    double before = cpu();
    auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    double used = cpu() - before;
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return used / elapsed.count();
  }

  std::string dir_;
  std::string scenario_;
  pid_t pid_ = -1;
  int output_ = -1;
  int pty_slave_ = -1;
  std::string output_text_;
};

TEST_F(SimProgramTest, EndsWhenTheClientLeaves) {
  uint16_t port = Start("start online 2400\n");
  EXPECT_EQ(Read("sim.port"), std::to_string(port) + "\n");
  RawClient client(port);
  ASSERT_TRUE(client.connected());
  client.Send(Negotiate(kWill, kComPort));
  ASSERT_TRUE(client.ReadUntil([](const Received& r) { return HasModemState(r, 0x80); }));
  client.Send(std::string("Hello \xff\xff\x01\r\n", 10));
  client.Close();
  EXPECT_EQ(Wait(), 0);
  EXPECT_EQ(Read("sim.transcript"), std::string("Hello \xff\x01\r\n", 9))
      << "what the caller received, byte for byte";
  std::string log = Read("sim.log");
  for (const char* event : {" START online 2400\n", " CLIENT connected\n", " CLIENT closed\n",
                            " DTR off\n", " END\n"}) {
    EXPECT_NE(log.find(event), std::string::npos) << event << " in\n" << log;
  }
}

TEST_F(SimProgramTest, EndsOnSigtermAndSigint) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    output_text_.clear();
    Start("start offline\n");
    kill(pid_, signal);
    EXPECT_EQ(Wait(), 0);
    EXPECT_NE(Read("sim.log").find(" END\n"), std::string::npos) << Read("sim.log");
  }
}

TEST_F(SimProgramTest, BadScenarioNamesItsLine) {
  std::ofstream(dir_ + "/bad.scn") << "start online\ndial 555 engaged\n";
  EXPECT_EQ(Run({"--scenario", dir_ + "/bad.scn"}), 2);
  EXPECT_NE(Read("err").find("bad.scn: line 2: unknown outcome \"engaged\""), std::string::npos)
      << Read("err");
}

// A port file that cannot be put in place is a failure, exit code 1, with
// its reason: whoever waits for the file would otherwise wait for ever.
TEST_F(SimProgramTest, APortFileThatCannotBeWrittenIsExitCode1) {
  std::ofstream(scenario_) << "start offline\n";
  const std::string missing = dir_ + "/no/such/dir/port";
  EXPECT_EQ(Run({"--scenario", scenario_, "--port", "0", "--port-file", missing}), 1);
  EXPECT_EQ(Read("err"), "tornelle-sim: " + missing + ".tmp: cannot be written\n");
  const std::string directory = dir_ + "/taken";
  ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((directory + "/inside").c_str(), 0700), 0);  // a directory rename cannot replace
  EXPECT_EQ(Run({"--scenario", scenario_, "--port", "0", "--port-file", directory}), 1);
  EXPECT_EQ(Read("err"), "tornelle-sim: " + directory + ": Is a directory\n");
}

// Every mistake on the command line is exit code 2 with its reason, and
// the program never starts listening.
TEST_F(SimProgramTest, BadUsageIsExitCode2) {
  std::ofstream(scenario_) << "start offline\n";
  struct Case {
    std::vector<std::string> args;
    std::string message;
    bool usage;  // a pointer to --help follows the message
  };
  const std::string missing = dir_ + "/none.scn";
  const std::string no_dir = dir_ + "/no/such/dir/sim.log";
  const Case cases[] = {
      {{"--scenario", scenario_, "--port", "65536"}, "bad port \"65536\"", true},
      {{"--scenario", scenario_, "--port=100000"}, "bad port \"100000\"", true},
      {{"--scenario", scenario_, "--port", "99999999999999999999"},
       "bad port \"99999999999999999999\"",
       true},
      {{"--scenario", scenario_, "--port", "-1"}, "bad port \"-1\"", true},
      {{"--scenario", scenario_, "--port", "80x"}, "bad port \"80x\"", true},
      {{"--scenario", scenario_, "--port", ""}, "bad port \"\"", true},
      {{"--scenario", scenario_, "--port"}, "option '--port' requires an argument", true},
      {{"--scenario", scenario_, "--log"}, "option '--log' requires an argument", true},
      {{"--scenario", scenario_, "--port-file"}, "option '--port-file' requires an argument", true},
      {{"--scenario", scenario_, "--transcript"},
       "option '--transcript' requires an argument",
       true},
      {{"--scenario"}, "option '--scenario' requires an argument", true},
      {{}, "--scenario is required", true},
      {{"--interactive"}, "--scenario is required", true},
      {{"--scenario", scenario_, "--verbose"}, "unrecognized option '--verbose'", true},
      {{"--scenario", scenario_, "-x"}, "invalid option -- 'x'", true},
      {{"--scenario", scenario_, "extra"}, "extra operand 'extra'", true},
      {{"--scenario", missing}, missing + ": cannot be read", false},
      {{"--scenario", scenario_, "--log", no_dir}, no_dir + ": No such file or directory", false},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) {
      shown += " '" + arg + "'";
    }
    SCOPED_TRACE(shown);
    output_text_.clear();
    EXPECT_EQ(Run(c.args), 2);
    EXPECT_EQ(Read("err"), "tornelle-sim: " + c.message + "\n" + (c.usage ? kTryHelp : ""));
    ReadOutput("listening");
    EXPECT_EQ(output_text_, "") << "nothing listened";
  }
}

// The highest port is a port like any other; one already taken is a socket
// failure, exit code 1.
TEST_F(SimProgramTest, PortsUpTo65535AreTakenAndABusyOneIsExitCode1) {
  uint16_t taken = Start("start offline\n", {"--port", "0"});
  ASSERT_NE(taken, 0);
  pid_t first = std::exchange(pid_, -1);
  int first_output = std::exchange(output_, -1);
  output_text_.clear();

  EXPECT_EQ(Run({"--scenario", scenario_, "--port", std::to_string(taken)}), 1);
  EXPECT_EQ(Read("err"),
            "tornelle-sim: 127.0.0.1:" + std::to_string(taken) + ": Address already in use\n");

  Launch({"--scenario", scenario_, "--port", "65535"});
  if (ReadOutput("\n")) {
    EXPECT_EQ(output_text_, "listening on 127.0.0.1:65535\n");
    kill(pid_, SIGTERM);
    EXPECT_EQ(Wait(), 0);
  } else {  // someone else has it: still not a usage error
    EXPECT_EQ(Wait(), 1) << Read("err");
  }

  kill(first, SIGTERM);
  int status = 0;
  waitpid(first, &status, 0);
  close(first_output);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The interactive caller on a pseudo-terminal, as a person runs it: stdin
// and stdout are the terminal, the notes go to stderr (a file here).
class InteractiveTest : public SimProgramTest {
 protected:
  void SetUp() override {
    SimProgramTest::SetUp();
    output_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(output_, 0);
    ASSERT_EQ(grantpt(output_), 0);
    ASSERT_EQ(unlockpt(output_), 0);
    pty_slave_ = open(ptsname(output_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(pty_slave_, 0);
    ASSERT_EQ(tcgetattr(pty_slave_, &before_), 0);
    ASSERT_TRUE(before_.c_lflag & ICANON) << "a new terminal starts in line mode";
  }
  // Starts the simulator on the terminal, waits until it has made the
  // terminal raw, and connects a door to it.
  std::unique_ptr<RawClient> StartOnTerminal(const std::string& scenario) {
    char stale[512];
    for (pollfd p{output_, POLLIN, 0};
         poll(&p, 1, 0) > 0 && read(output_, stale, sizeof stale) > 0;) {
    }
    output_text_.clear();
    uint16_t port = Start(scenario, {"--interactive"}, pty_slave_, pty_slave_);
    EXPECT_NE(port, 0);
    termios now{};
    for (int i = 0; i < 100; ++i) {
      tcgetattr(pty_slave_, &now);
      if ((now.c_lflag & ICANON) == 0) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(now.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u) << "raw while it runs";
    EXPECT_EQ(now.c_iflag & (IXON | ICRNL | INLCR), 0u);
    auto client = std::make_unique<RawClient>(port);
    EXPECT_TRUE(client->connected());
    client->Send(Negotiate(kWill, kComPort));
    EXPECT_TRUE(client->ReadUntil([](const Received& r) { return HasModemState(r, 0x80); }));
    return client;
  }
  void Type(std::string_view keys) {
    ASSERT_EQ(write(output_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  void ExpectTerminalAsBefore() {
    termios after{};
    ASSERT_EQ(tcgetattr(pty_slave_, &after), 0);
    EXPECT_EQ(after.c_lflag, before_.c_lflag);
    EXPECT_EQ(after.c_iflag, before_.c_iflag);
    EXPECT_EQ(after.c_oflag, before_.c_oflag);
    EXPECT_EQ(after.c_cc[VMIN], before_.c_cc[VMIN]);
    EXPECT_EQ(after.c_cc[VTIME], before_.c_cc[VTIME]);
  }

  termios before_{};
};

// Keys go to the door and the door's text to the terminal; however the
// simulator ends, the terminal is given back as it was.
TEST_F(InteractiveTest, KeysPassAndTheTerminalIsGivenBackAtExit) {
  enum class Ending { kDropKeyTwice, kSigterm, kDoorLeaves };
  for (Ending ending : {Ending::kDropKeyTwice, Ending::kSigterm, Ending::kDoorLeaves}) {
    SCOPED_TRACE(static_cast<int>(ending));
    std::unique_ptr<RawClient> door = StartOnTerminal("start online\necho off\n");
    Type("hi\r");
    EXPECT_TRUE(door->ReadData("hi\r")) << "typed keys reach the door as they are";
    door->Send("Welcome \x83\r\n");
    EXPECT_TRUE(ReadOutput("Welcome \xc3\xa2")) << "code page 437 shown as UTF-8";
    switch (ending) {
      case Ending::kDropKeyTwice:
        Type(std::string(1, kDropKey));
        EXPECT_TRUE(door->ReadData("\r\nNO CARRIER\r\n")) << "Ctrl-] hangs up the caller";
        door->Send("ATD1\r");
        door->ComPort(5, "\x09");  // DTR off
        EXPECT_TRUE(door->ReadUntil([](const Received& r) {
          return !r.com_port.empty() && r.com_port.back() == ComPortAnswer{105, "\x09"};
        }));
        Type(std::string(1, kDropKey));
        break;
      case Ending::kSigterm:
        kill(pid_, SIGTERM);
        break;
      case Ending::kDoorLeaves:
        door->Close();
        break;
    }
    EXPECT_EQ(Wait(), 0);
    ExpectTerminalAsBefore();
    std::string notes = Read("err");
    EXPECT_NE(notes.find(" CLIENT connected]"), std::string::npos) << notes;
    EXPECT_NE(notes.find(" CARRIER on]"), std::string::npos) << notes;
    if (ending == Ending::kDropKeyTwice) {
      for (const char* note : {" CALLER drop]", " CARRIER off]", " RESULT NO CARRIER]",
                               " DTE \"ATD1\"]", " DIAL \"1\" ", " DTR off]"}) {
        EXPECT_NE(notes.find(std::string(note)), std::string::npos) << note << " in\n" << notes;
      }
      EXPECT_EQ(notes.find("REMOTE-HANGUP"), std::string::npos) << "not one of the noted kinds";
    }
    EXPECT_EQ(notes.find(" START "), std::string::npos) << notes;
  }
}

// At the end of its input the caller types no more, without spinning on
// the end of file, and the line goes on until the door leaves.
TEST_F(SimProgramTest, InteractiveCallerStopsAtEndOfInput) {
  int keys[2];
  ASSERT_EQ(pipe2(keys, O_CLOEXEC), 0);
  uint16_t port = Start("start online\necho off\n", {"--interactive"}, keys[0]);
  close(keys[0]);
  RawClient door(port);
  ASSERT_TRUE(door.connected());
  door.Send(Negotiate(kWill, kComPort));
  ASSERT_TRUE(door.ReadUntil([](const Received& r) { return HasModemState(r, 0x80); }));
  ASSERT_EQ(write(keys[1], "typed", 5), 5);
  close(keys[1]);
  EXPECT_TRUE(door.ReadData("typed"));
  EXPECT_LT(CpuShareWhileIdle(), 0.1) << "the end of input is not read again and again";
  door.Send("still on line");
  EXPECT_TRUE(ReadOutput("still on line"));
  door.Close();
  EXPECT_EQ(Wait(), 0);
}

}  // namespace
}  // namespace tornelle::sim
#endif  // TORNELLE_SIM_BINARY
