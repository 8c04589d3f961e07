// The local console as the sysop sees it: the real door in an 80 x 25 tmux
// pane, on line through the simulator to a scripted caller who waits at the
// phone menu while the test works the operator's keys and reads the pane.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "end_to_end_fixture_test.h"

extern char** environ;

namespace tornelle {
namespace {

namespace fs = std::filesystem;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

#if defined(TORNELLE_BINARY) && defined(TORNELLE_SIM_BINARY)
constexpr bool kHavePrograms = true;
constexpr char kDoor[] = TORNELLE_BINARY;
constexpr char kSim[] = TORNELLE_SIM_BINARY;
#else
constexpr bool kHavePrograms = false;
constexpr char kDoor[] = "";
constexpr char kSim[] = "";
#endif

constexpr char kExitInfo[] = TORNELLE_SOURCE_DIR "/tests/data/exitinfo_record.bin";
constexpr char kReturning[] = "Returning you to Tornelle - Hit <ENTER> to continue!";

// The caller waits at the menu; the chat's texts are matched as they come,
// so the event log shows at once what the caller has received.
constexpr char kWaitingCaller[] =
    "start online 2400\n"
    "caller-pause 0.1s\n"
    "script first-call\n"
    "  expect \"Select a Phone Number or Option: \"\n"
    "  expect \"Here's Jane Sysop\\r\\n\"\n"
    "  expect \"hello there\\r\"\n"
    "  expect \"Returning you to Tornelle - Hit <ENTER> to continue!\\r\\n\"\n"
    "end\n";

// The caller asks for a long-distance call-back, which is refused.
constexpr char kRefusedCaller[] =
    "start online 2400\n"
    "caller-pause 0.1s\n"
    "script first-call\n"
    "  expect \"Select a Phone Number or Option: \"\n"
    "  send \"1\\r\"\n"
    "  expect \"<Y/N>\"\n"
    "  send \"Y\\r\"\n"
    "end\n";

constexpr char kHangingUpCaller[] =
    "start online 2400\n"
    "script first-call\n"
    "  expect \"Select a Phone Number or Option: \" pause 0.5s\n"
    "  drop\n"
    "end\n";

std::string RunCommand(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, n);
  pclose(pipe);
  return output;
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Repeat(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// Characters, not bytes: the pane's text is UTF-8.
size_t Width(const std::string& utf8) {
  size_t count = 0;
  for (unsigned char c : utf8) count += (c & 0xC0) != 0x80;
  return count;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

class ConsoleEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kHavePrograms) GTEST_SKIP() << "the door or the simulator is not built";
    if (system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    static std::atomic<int> counter{0};
    socket_ = "tornelle-e2e-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    dir_ = fs::temp_directory_path() / socket_;
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy_file(kExitInfo, dir_ / "EXITINFO.BBS");
  }

  void TearDown() override {
    if (!socket_.empty()) Tmux("kill-server 2>/dev/null");
    StopSimulator();
    StopDoor();
    if (!dir_.empty() && !HasFailure()) {
      // The pane's script may still be writing its last files.
      std::error_code failed;
      for (int tries = 0;
           fs::remove_all(dir_, failed) == static_cast<std::uintmax_t>(-1) && tries < 10; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
  }

  // A door still running once its pane has gone would end its run (and
  // write into the node) for seconds yet: it is killed.
  void StopDoor() {
    if (dir_.empty() || fs::exists(dir_ / "door.exit")) return;
    const std::string pid = ReadWhole(dir_ / "door.pid");
    if (pid.empty()) return;
    std::error_code ignored;
    if (fs::read_symlink("/proc/" + std::to_string(std::stoi(pid)) + "/exe", ignored) ==
        fs::path(kDoor)) {
      kill(std::stoi(pid), SIGKILL);
    }
  }

  std::string Tmux(const std::string& arguments) {
    return RunCommand("LC_ALL=C.UTF-8 tmux -L " + socket_ + " -f /dev/null " + arguments +
                      " 2>/dev/null");
  }

  // Starts the simulator with `scenario` and the door in a pane of
  // `columns` x `rows` (80 x 25 unless told), with `env` added to its
  // environment and `extra` to its configuration.
  void Start(const std::string& scenario, int columns = 80, int rows = 25,
             const std::string& env = "", const std::string& extra = "",
             const std::string& prelude = "") {
    std::ofstream(dir_ / "caller.scn") << scenario;
    ASSERT_TRUE(StartSimulator());
    const std::string port = ReadWhole(dir_ / "sim.port");
    WriteConfig("rfc2217://127.0.0.1:" + std::to_string(std::stoi(port)), extra);
    Launch(columns, rows, env, prelude);
  }

  // A local run (the operator is the caller, no modem) in an 80 x 24 pane,
  // with `env` and `prelude` as Launch takes them.
  void StartLocal(const std::string& env, const std::string& prelude = "") {
    std::string record = ReadWhole(dir_ / "EXITINFO.BBS");
    record[0] = record[1] = '\0';  // 0 baud: local mode
    std::ofstream(dir_ / "EXITINFO.BBS", std::ios::binary) << record;
    std::ofstream(dir_ / "valid.txt") << "Welcome aboard.\r\n";
    WriteConfig("none",
                "AREACODE 555\r\n"
                "LONGDISTANCE LDCALL\r\n"
                "YOURCITYST Springfield\r\n"
                "VALIDGOODBYE valid.txt\r\n"
                "SECLEVEL 50\r\n");
    Launch(80, 24, env, prelude);
  }

  void WriteConfig(const std::string& port_device, const std::string& extra) {
    std::ofstream(dir_ / "tn.cfg") << "PORTDEVICE " << port_device << "\r\n"
                                   << "SYSOPNAME Jane Sysop\r\n"
                                      "DISPLAY DIRECT\r\n"
                                      "FOREGROUND 15\r\n"
                                      "BACKGROUND 1\r\n"
                                      "WINDOWFOREGROUND 14\r\n"
                                      "WINDOWBACKGROUND 1\r\n"
                                      "WINDOWFRAME 2\r\n"
                                      "USERTIMEOUT 60\r\n"
                                      "LOGPATH tn.log\r\n"
                                      "QUICKPHONE DATAPHONE\r\n"
                                   << extra;
  }

  // Runs the door in a new pane of `columns` x `rows`, with `env` added to
  // its environment, after the shell lines `prelude`. The pane's script
  // records the terminal modes before and after the door and the door's
  // pid and exit code, and keeps the pane while it lives.
  void Launch(int columns, int rows, const std::string& env, const std::string& prelude) {
    std::ofstream(dir_ / "run.sh")
        << prelude << "\n"
        << "cd " << Quoted(dir_.string()) << " || exit 1\n"
        << "stty -g > stty.before\n"
        << "env " << env << " COMSPEC=/bin/sh 'PS1=tnshell$ ' LC_ALL=C.UTF-8"
        << " sh -c "
           "'echo $$ > door.pid; exec \"$0\"' "
        << Quoted(kDoor) << "\n"
        << "echo $? > door.exit.new && mv door.exit.new door.exit\n"
        << "stty -g > stty.after\n"
        << "echo finished > done\n"
        << "[ -t 1 ] && exec sleep 600\n";  // a live pane: a dead one hides its cursor
    Tmux("new-session -d -s door -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
         " " + Quoted("exec /bin/sh " + (dir_ / "run.sh").string()) +
         " \\; set-option -t door remain-on-exit on");
  }

  bool StartSimulator() {
    const std::string scenario = (dir_ / "caller.scn").string();
    const std::string port_file = (dir_ / "sim.port").string();
    const std::string log = (dir_ / "sim.log").string();
    const std::string transcript = (dir_ / "sim.transcript").string();
    const std::string out = (dir_ / "sim.out").string();
    std::vector<std::string> args = {kSim,          "--scenario",   scenario,
                                     "--port-file", port_file,      "--log",
                                     log,           "--transcript", transcript};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const int failed = posix_spawn(&sim_pid_, kSim, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
      sim_pid_ = -1;
      return false;
    }
    return WaitFor([&] { return fs::exists(dir_ / "sim.port"); });
  }

  // Ends the simulator, which writes the caller's transcript as it goes.
  void StopSimulator() {
    if (sim_pid_ <= 0) return;
    kill(sim_pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 250 && waitpid(sim_pid_, &status, WNOHANG) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (waitpid(sim_pid_, &status, WNOHANG) == 0) {
      kill(sim_pid_, SIGKILL);
      waitpid(sim_pid_, &status, 0);
    }
    sim_pid_ = -1;
  }

  std::string Transcript() {
    StopSimulator();
    return ReadWhole(dir_ / "sim.transcript");
  }
  std::string SimLog() { return ReadWhole(dir_ / "sim.log"); }
  std::string PaneText() { return Tmux("capture-pane -p -t door"); }
  std::vector<std::string> Pane() { return Lines(PaneText()); }
  // The pane with colours, and the cursor: what "the same screen" means.
  std::string PaneState() {
    return Tmux("capture-pane -p -e -t door") + Show("cursor #{cursor_x},#{cursor_y}");
  }
  std::string Show(const std::string& format) {
    std::string value = Tmux("display-message -p -t door " + Quoted(format));
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }
  void Keys(const std::string& keys) { Tmux("send-keys -t door " + keys); }

  // Up to 10 s unless told: generous, the run takes a second or two.
  bool WaitFor(const std::function<bool()>& condition, int seconds = 10) {
    for (int i = 0; i < seconds * 50; ++i) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  bool PaneShows(const std::string& text) {
    return WaitFor([&] { return PaneText().find(text) != std::string::npos; });
  }
  bool CallerMatched(const std::string& text) {
    return WaitFor([&] { return SimLog().find("CALLER matched \"" + text) != std::string::npos; });
  }
  // Waits until the door sits at the menu and the screen has settled.
  void WaitAtMenu() {
    ASSERT_TRUE(CallerMatched("Select a Phone Number or Option: ")) << SimLog();
    ASSERT_TRUE(PaneShows("Select a Phone Number or Option: ")) << PaneText();
    ASSERT_TRUE(Settled());
  }
  // Types `text` in one go, as a paste: the keys reach the door together,
  // and each of them counts.
  void TypeInChat(const std::string& text) {
    Keys("-l " + Quoted(text));
    const std::string cursor = "cursor " + std::to_string(text.size());
    std::string typed = text;
    typed.erase(typed.find_last_not_of(' ') + 1);  // the pane drops trailing blanks
    ASSERT_TRUE(WaitFor([&] {
      const auto pane = Pane();
      return std::find(pane.begin(), pane.end(), typed) != pane.end() &&
             Show("cursor #{cursor_x}") == cursor;
    })) << PaneText();
  }
  // The pane returns to `state` (text, colours and cursor) within the guard.
  ::testing::AssertionResult ComesBackTo(const std::string& state) {
    if (WaitFor([&] { return PaneState() == state; })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "before:\n" << state << "\nnow:\n" << PaneState();
  }
  bool DoorEnded(int seconds = 10) {
    return WaitFor([&] { return fs::exists(dir_ / "done"); }, seconds);
  }
  // Waits for the door's exit, also when the pane has gone, noting the
  // processor time it has used.
  bool DoorExited(int seconds, double* processor_seconds) {
    std::string pid = ReadWhole(dir_ / "door.pid");
    pid.erase(pid.find_last_not_of('\n') + 1);
    return WaitFor(
        [&] {
          // The first figure: nanoseconds on a processor.
          std::istringstream figures(ReadWhole("/proc/" + pid + "/schedstat"));
          double nanoseconds = 0;
          if (figures >> nanoseconds) *processor_seconds = nanoseconds / 1e9;
          return fs::exists(dir_ / "door.exit");
        },
        seconds);
  }
  // The last row of the pane that holds `text`.
  std::string RowWith(const std::string& text) {
    const auto pane = Pane();
    const auto row = std::find_if(pane.rbegin(), pane.rend(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    });
    return row == pane.rend() ? "" : *row;
  }
  // Waits until the pane has stayed the same for a moment.
  bool Settled() {
    return WaitFor([&] {
      const std::string first = PaneState();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      return PaneState() == first;
    });
  }
  int DoorExitCode() { return std::stoi(ReadWhole(dir_ / "door.exit")); }
  // The pane's text, for a failure message and for the record.
  std::string Shot(const std::string& title) { return "--- " + title + " ---\n" + PaneText(); }
  // With TORNELLE_SHOW_PANES set, the panes of each state go to stdout.
  void Record(const std::string& shots) {
    if (getenv("TORNELLE_SHOW_PANES") != nullptr) std::cout << shots;
  }

  std::string socket_;
  fs::path dir_;
  pid_t sim_pid_ = -1;
};

TEST_F(ConsoleEndToEnd, StartUpShowsTitleWindowStatusLinesAndHotKeys) {
  Start(kWaitingCaller);
  WaitAtMenu();
  const auto pane = Pane();
  ASSERT_EQ(pane.size(), 25u) << Shot("start-up");
  EXPECT_EQ(pane[0], "╔" + Repeat("═", 77) + "╗");
  EXPECT_THAT(pane[1], StartsWith("║ Tornelle; 1.15R "));
  EXPECT_THAT(pane[2], StartsWith("║ RemoteAccess Version "));
  for (int row : {1, 2}) {
    EXPECT_EQ(Width(pane[row]), 79u) << pane[row];
    EXPECT_THAT(pane[row], EndsWith("║"));
  }
  EXPECT_EQ(pane[3], "╚" + Repeat("═", 77) + "╝");
  EXPECT_THAT(pane[23], StartsWith(" John Smith "));
  EXPECT_THAT(pane[23], HasSubstr("Upd: S T F P L"));
  EXPECT_THAT(pane[24], StartsWith(" <F1>Chat <F2>DOS"));
  EXPECT_THAT(pane[24], HasSubstr(" Baud: 2400"));
  // The caller's text scrolls in the area between the window and the status lines.
  EXPECT_THAT(PaneText(), HasSubstr("<1> 555-1234"));
  EXPECT_EQ(Show("#{alternate_on}"), "1");
  Record(Shot("start-up"));
}

TEST_F(ConsoleEndToEnd, AnEightyByTwentyFourTerminalKeepsTheStatusLinesAndTheTextArea) {
  Start(kWaitingCaller, 80, 24);
  WaitAtMenu();
  const auto pane = Pane();
  ASSERT_EQ(pane.size(), 24u) << Shot("80 x 24");
  // Only the top of the title window's frame is given up.
  EXPECT_THAT(pane[0], StartsWith("║ Tornelle; 1.15R ")) << Shot("80 x 24");
  EXPECT_THAT(pane[1], StartsWith("║ RemoteAccess Version "));
  EXPECT_EQ(pane[2], "╚" + Repeat("═", 77) + "╝");
  EXPECT_THAT(pane[22], StartsWith(" John Smith "));
  EXPECT_THAT(pane[22], HasSubstr("Upd: S T F P L"));
  EXPECT_THAT(pane[23], StartsWith(" <F1>Chat <F2>DOS"));
  EXPECT_THAT(PaneText(), HasSubstr("<1> 555-1234"));
  EXPECT_THAT(PaneText(), Not(HasSubstr("Terminal 80x24")));
  Record(Shot("80 x 24"));
}

TEST_F(ConsoleEndToEnd, ATerminalThatCannotPlaceTheCursorGetsPlainTextAndIsToldOnce) {
  Start(kWaitingCaller, 80, 24, "TERM=dumb");
  ASSERT_TRUE(CallerMatched("Select a Phone Number or Option: ")) << SimLog();
  ASSERT_TRUE(PaneShows("Select a Phone Number or Option: ")) << PaneText();
  const std::string text = PaneText();
  const std::string notice =
      "Tornelle: the terminal (TERM=dumb) cannot place the cursor; plain text follows.";
  ASSERT_THAT(text, HasSubstr(notice));
  EXPECT_EQ(text.find(notice), text.rfind(notice)) << text;
  EXPECT_THAT(text, HasSubstr("<1> 555-1234"));
  EXPECT_THAT(text, Not(HasSubstr("║"))) << text;  // no screen drawn
  EXPECT_EQ(Show("#{alternate_on}"), "0");
  Record(Shot("TERM=dumb"));
}

// A caller who types window-title sequences at the menu and as a new number,
// seen on a terminal that gets plain text: the pane shows them as glyphs
// and keeps its title.
TEST_F(ConsoleEndToEnd, ATerminalGettingPlainTextKeepsItsTitleWhateverTheCallerTypes) {
  Start(R"(
start online 2400
caller-pause 0.1s
script first-call
  expect "Select a Phone Number or Option: "
  send "\e]0;PWNED\x07\r"
  expect "Select a Phone Number or Option: "
  send "e\r"
  expect "Enter New Phone Number: "
  send "\e]2;PWNED\x07\e[2J\r"
end
)",
        80, 24, "TERM=dumb", "EDITPHONE 1\r\n");
  ASSERT_TRUE(CallerMatched("Select a Phone Number or Option: ")) << SimLog();
  const std::string title = Show("#{pane_title}");
  ASSERT_TRUE(PaneShows("Is this correct?")) << PaneText();
  EXPECT_EQ(Show("#{pane_title}"), title);
  EXPECT_THAT(title, Not(HasSubstr("PWNED")));
  EXPECT_THAT(PaneText(), HasSubstr("<1,A,E>: ←]0;PWNED•"));
  EXPECT_THAT(PaneText(), HasSubstr("You entered ←]2;PWNED•←[2J"));
  Record(Shot("TERM=dumb, the caller's sequences"));
}

TEST_F(ConsoleEndToEnd, F1ChatsWithTheCallerOnPageOneAndEscapeRestoresTheScreen) {
  Start(kWaitingCaller);
  WaitAtMenu();
  const std::string before = PaneState();

  Keys("F1");
  ASSERT_TRUE(PaneShows("Press <ESC> to exit chat mode!")) << PaneText();
  ASSERT_TRUE(PaneShows("Here's Jane Sysop")) << PaneText();
  EXPECT_THAT(PaneText(), Not(HasSubstr("Tornelle; 1.15R")));  // page 1, not the program's page
  EXPECT_TRUE(CallerMatched("Here's Jane Sysop")) << SimLog();
  TypeInChat("hello there");
  Keys("Enter");
  EXPECT_TRUE(CallerMatched("hello there")) << SimLog();
  const std::string chat = Shot("chat (F1)");

  Keys("Escape");
  EXPECT_TRUE(CallerMatched(kReturning)) << SimLog();
  EXPECT_TRUE(ComesBackTo(before));
  const std::string after = Shot("after ESC");

  const std::string received = Transcript();
  EXPECT_THAT(received, HasSubstr("\r\nHere's Jane Sysop\r\nhello there\r\x1b"));
  EXPECT_THAT(received, HasSubstr(std::string("\f\r\n\r\n") + kReturning + "\r\n"));
  Record(chat + after);
}

// The shell's output scrolls over the whole terminal, status rows included;
// a terminal without an alternate screen (vt100) keeps it until the door
// draws again.
struct ShellCase {
  std::string name;
  std::string env;
  int rows;
};

void PrintTo(const ShellCase& c, std::ostream* os) { *os << c.name; }

class ShellTest : public ConsoleEndToEnd, public ::testing::WithParamInterface<ShellCase> {};

TEST_P(ShellTest, F2RunsTheShellAndComesBackToTheSameScreen) {
  Start(kWaitingCaller, 80, GetParam().rows, GetParam().env);
  WaitAtMenu();
  const std::string before = PaneState();

  Keys("F2");
  EXPECT_TRUE(PaneShows("Type  EXIT◄╛  to return to Tornelle!")) << PaneText();
  ASSERT_TRUE(PaneShows("tnshell$")) << PaneText();
  EXPECT_EQ(Show("#{alternate_on}"), "0");  // the shell has the terminal as it was
  Keys("-l 'seq 30; echo shell-$((6*7))'");
  Keys("Enter");
  ASSERT_TRUE(PaneShows("shell-42")) << PaneText();
  const std::string shell = Shot("shell (F2)");

  Keys("-l exit");
  Keys("Enter");
  EXPECT_TRUE(ComesBackTo(before));
  Record(shell + Shot("after exit"));
}

INSTANTIATE_TEST_SUITE_P(Terminals, ShellTest,
                         ::testing::Values(ShellCase{"FullScreen", "", 25},
                                           ShellCase{"Vt100At80x24", "TERM=vt100", 24}),
                         [](const auto& info) { return info.param.name; });

TEST_F(ConsoleEndToEnd, TerminalModesAreBackAndTheLastScreenStaysWhenTheCallerHangsUp) {
  Start(kHangingUpCaller);
  ASSERT_TRUE(DoorEnded()) << PaneText() << SimLog();
  EXPECT_EQ(DoorExitCode(), 9);  // lost carrier
  EXPECT_EQ(ReadWhole(dir_ / "stty.after"), ReadWhole(dir_ / "stty.before"));
  EXPECT_EQ(Show("#{alternate_on}"), "0");
  EXPECT_EQ(Show("#{cursor_flag}"), "1");
  // The terminal's own screen keeps what the run showed last.
  const std::string kept = PaneText();
  EXPECT_THAT(kept, HasSubstr("Select a Phone Number or Option: "));
  EXPECT_THAT(kept, HasSubstr("Carrier Lost... Aborting."));
  EXPECT_THAT(kept, HasSubstr("║ Tornelle; 1.15R "));
  Record(Shot("after the door ended"));
}

TEST_F(ConsoleEndToEnd, LongGoodbyeFileEndsWithItsLastLinesOnTheScreen) {
  std::ofstream goodbye(dir_ / "ld.txt");
  for (int line = 1; line <= 400; ++line) {
    goodbye << "goodbye line " << line << (line % 5 == 0 ? "\n" : "\r\n");
  }
  goodbye.close();
  Start(kRefusedCaller, 80, 25, "", "LONGDISTANCE NOLDCALL\r\nLDGOODBYE ld.txt\r\n");
  ASSERT_TRUE(DoorEnded()) << PaneText() << SimLog();
  EXPECT_EQ(DoorExitCode(), 7);
  EXPECT_THAT(Transcript(), HasSubstr("goodbye line 399\r\ngoodbye line 400\r\n"));
  // One line a row, the last ones in order in the text area, none missing
  // between them and nothing older left there.
  const auto pane = Pane();
  ASSERT_EQ(pane.size(), 25u) << Shot("after the goodbye file");
  const auto last = std::find(pane.begin(), pane.end(), "goodbye line 400");
  ASSERT_NE(last, pane.end()) << Shot("after the goodbye file");
  const int last_row = static_cast<int>(last - pane.begin());
  int line = 400;
  for (int row = last_row; row >= 4 && pane[row].rfind("goodbye line ", 0) == 0; --row, --line) {
    EXPECT_EQ(pane[row], "goodbye line " + std::to_string(line)) << Shot("after the goodbye file");
  }
  EXPECT_GE(400 - line, 15) << Shot("after the goodbye file");
  Record(Shot("after the goodbye file"));
}

// A local run typed at the console, on each kind of terminal: every key is
// taken as typed (Enter as Enter, Backspace as Backspace) and shown once,
// and the terminal is given back as it was.
struct TerminalCase {
  std::string name;
  std::string env;  // for the door
};

void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.name; }

class LocalConsoleTest : public ConsoleEndToEnd,
                         public ::testing::WithParamInterface<TerminalCase> {};

TEST_P(LocalConsoleTest, TakesEachKeyAsTypedShowsItOnceAndGivesTheTerminalBack) {
  StartLocal(GetParam().env);
  ASSERT_TRUE(PaneShows("Select a Phone Number or Option: ")) << PaneText();
  Keys("1");
  Keys("Enter");
  ASSERT_TRUE(PaneShows("<Y/N>")) << Shot("after the menu choice");
  EXPECT_THAT(RowWith("Select a Phone Number or Option:"), EndsWith(">: 1"));
  Keys("N");
  Keys("Enter");
  ASSERT_TRUE(PaneShows("Press <ENTER>.")) << Shot("after the long-distance answer");
  EXPECT_THAT(RowWith("<Y/N>"), EndsWith("<Y/N>N"));
  Keys("Enter");
  ASSERT_TRUE(PaneShows("Please enter your password carefully:")) << Shot("after Enter");
  Keys("-l secrex");
  Keys("BSpace");
  Keys("t");
  ASSERT_TRUE(PaneShows("carefully: ******")) << Shot("the password");
  ASSERT_TRUE(Settled());
  EXPECT_THAT(RowWith("carefully:"), EndsWith("carefully: ******"));
  EXPECT_THAT(PaneText(), Not(HasSubstr("secre")));
  const std::string password = Shot("the password typed");
  Keys("Enter");
  ASSERT_TRUE(DoorEnded()) << PaneText();
  EXPECT_EQ(DoorExitCode(), 0);
  EXPECT_THAT(ReadWhole(dir_ / "tn.log"), HasSubstr("VALIDATED     - John Smith"));
  EXPECT_EQ(ReadWhole(dir_ / "stty.after"), ReadWhole(dir_ / "stty.before"));
  Record(password + Shot("after the run"));
}

INSTANTIATE_TEST_SUITE_P(Terminals, LocalConsoleTest,
                         ::testing::Values(TerminalCase{"Dumb", "TERM=dumb"},
                                           TerminalCase{"Unset", "-u TERM"},
                                           TerminalCase{"Unknown", "TERM=xyzterm"},
                                           TerminalCase{"Vt100", "TERM=vt100"},
                                           TerminalCase{"Xterm256", "TERM=xterm-256color"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(ConsoleEndToEnd, OnAPlainTerminalCtrlTAndCtrlDStandForF1AndF2) {
  StartLocal("TERM=dumb");
  ASSERT_TRUE(PaneShows("Select a Phone Number or Option: ")) << PaneText();
  EXPECT_THAT(PaneText(),
              HasSubstr("Tornelle: Ctrl-T stands for F1 (chat), Ctrl-D for F2 (shell)."));
  Keys("C-t");
  ASSERT_TRUE(PaneShows("Talking to yourself again??")) << PaneText();
  ASSERT_TRUE(Settled());
  Keys("C-d");
  ASSERT_TRUE(PaneShows("tnshell$")) << PaneText();
  // The shell has the terminal as it was, and its how-to-return above it.
  const std::string pane = PaneText();
  EXPECT_LT(pane.find("to return to Tornelle!"), pane.find("tnshell$")) << pane;
  Keys("-l 'stty -g > stty.new && mv stty.new stty.shell; exit'");
  Keys("Enter");
  ASSERT_TRUE(WaitFor([&] { return fs::exists(dir_ / "stty.shell"); })) << PaneText();
  EXPECT_EQ(ReadWhole(dir_ / "stty.shell"), ReadWhole(dir_ / "stty.before"));
  // Back in the door, which takes the keys again.
  ASSERT_TRUE(Settled());
  Keys("1");
  Keys("Enter");
  EXPECT_TRUE(PaneShows("<Y/N>")) << PaneText();
  Record(Shot("Ctrl-T, Ctrl-D and back"));
}

// The console's terminal goes away without a SIGHUP reaching the door (a
// wrapper ignores it): the door's pane is closed under it.
constexpr char kIgnoringHangUps[] = "trap '' HUP";

class ConsoleGoneTest : public ConsoleEndToEnd,
                        public ::testing::WithParamInterface<TerminalCase> {};

TEST_P(ConsoleGoneTest, ALocalRunWhoseConsoleGoesAwayEndsAsLostCarrier) {
  StartLocal(GetParam().env, kIgnoringHangUps);
  ASSERT_TRUE(PaneShows("Select a Phone Number or Option: ")) << PaneText();
  ASSERT_TRUE(Settled());
  Tmux("kill-server");
  double processor = 0;
  ASSERT_TRUE(DoorExited(10, &processor)) << ReadWhole(dir_ / "tn.log");
  EXPECT_EQ(DoorExitCode(), 9);
  EXPECT_THAT(ReadWhole(dir_ / "tn.log"), EndsWith(" *TN* - LOST CARRIER  - John Smith\r\n"));
  Record("local run, console gone: " + std::to_string(processor) + " s of processor time\n");
}

INSTANTIATE_TEST_SUITE_P(Terminals, ConsoleGoneTest,
                         ::testing::Values(TerminalCase{"FullScreen", ""},
                                           TerminalCase{"Dumb", "TERM=dumb"}),
                         [](const auto& info) { return info.param.name; });

// While the test closes the operator's pane, the caller asks for the
// call-back and gives the password.
const std::string kCallerWhoGoesOn =
    std::string("start online 2400\n") + kCallerAsksForCallBack + kCallBackWithThePassword;

TEST_F(ConsoleEndToEnd, ARemoteCallerGoesOnUndisturbedWhenTheConsoleGoesAway) {
  std::ofstream(dir_ / "valid.txt") << "Welcome aboard.\r\n";
  Start(kCallerWhoGoesOn, 80, 24, "",
        "VALIDGOODBYE valid.txt\r\nSECLEVEL 50\r\nAREACODE 555\r\nWAITTIME 0\r\n"
        "DIALPREFIX ATDT\r\nMAXATTEMPTS 2\r\nMODEMTIMEOUT 5\r\nMODEMINIT ATZ|\r\n"
        "MODEMRESET NOATZ\r\nSLOWMODEM OFF\r\nOFFHOOK ATH1\r\nONHOOK ATH0\r\n",
        kIgnoringHangUps);
  ASSERT_TRUE(CallerMatched("Select a Phone Number or Option: ")) << SimLog();
  Tmux("kill-server");
  double processor = 0;
  ASSERT_TRUE(DoorExited(30, &processor)) << SimLog();
  EXPECT_EQ(DoorExitCode(), 0);
  EXPECT_THAT(ReadWhole(dir_ / "tn.log"), HasSubstr("VALIDATED     - John Smith"));
  EXPECT_THAT(Transcript(), HasSubstr("Welcome aboard.\r\n"));
  Record("remote run, console gone: " + std::to_string(processor) + " s of processor time\n");
}

// A signal to the door at the menu: the documented ending, its log line, the
// terminal given back and the run's last messages left readable on it.
struct SignalCase {
  int number;
  int code;
  std::string log;       // the last log line, after the time stamp
  std::string shown;     // on the terminal once the door has ended
  std::string env = "";  // for the door: the full screen unless told
};

std::string SignalCaseName(const SignalCase& c) {
  return sigabbrev_np(c.number) + std::string(c.env.empty() ? "" : "OnAPlainTerminal");
}

void PrintTo(const SignalCase& c, std::ostream* os) { *os << SignalCaseName(c); }

class ConsoleSignalTest : public ConsoleEndToEnd,
                          public ::testing::WithParamInterface<SignalCase> {};

TEST_P(ConsoleSignalTest, EndsAsPlannedAndGivesTheTerminalBack) {
  const SignalCase& c = GetParam();
  Start(kWaitingCaller, 80, 25, c.env);
  WaitAtMenu();
  const int door = std::stoi(ReadWhole(dir_ / "door.pid"));
  ASSERT_EQ(kill(door, c.number), 0);
  ASSERT_TRUE(DoorEnded()) << PaneText();
  EXPECT_EQ(DoorExitCode(), c.code);
  EXPECT_THAT(ReadWhole(dir_ / "tn.log"), EndsWith(c.log + "\r\n"));
  EXPECT_EQ(ReadWhole(dir_ / "stty.after"), ReadWhole(dir_ / "stty.before"));
  EXPECT_EQ(Show("#{alternate_on}"), "0");
  EXPECT_EQ(Show("#{cursor_flag}"), "1");
  EXPECT_THAT(PaneText(), HasSubstr(c.shown));
  Record(Shot("after " + std::string(strsignal(c.number))));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, ConsoleSignalTest,
    ::testing::Values(
        SignalCase{SIGTERM, 1, " *TN* - ERR : Stopped by SIGTERM",
                   "Stopped by SIGTERM - aborting run."},
        SignalCase{SIGINT, 1, " *TN* - ERR : Stopped by SIGINT", "Tornelle is aborting..."},
        SignalCase{SIGQUIT, 1, " *TN* - ERR : Stopped by SIGQUIT", "Stopped by SIGQUIT"},
        SignalCase{SIGHUP, 9, " *TN* - LOST CARRIER  - John Smith", "Carrier Lost... Aborting."},
        SignalCase{SIGTERM, 1, " *TN* - ERR : Stopped by SIGTERM",
                   "Stopped by SIGTERM - aborting run.", "TERM=dumb"},
        SignalCase{SIGHUP, 9, " *TN* - LOST CARRIER  - John Smith", "Carrier Lost... Aborting.",
                   "TERM=dumb"}),
    [](const auto& info) { return SignalCaseName(info.param); });

}  // namespace
}  // namespace tornelle
