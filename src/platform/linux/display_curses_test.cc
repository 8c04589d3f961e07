// The renderer on a real terminal: the test binary runs itself as a small
// drawing program inside a detached tmux session and reads the pane back.
#include "platform/linux/display_curses.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/keyboard_terminal.h"
#include "platform/linux/signal_pipe.h"
#include "platform/model/screen.h"
#include "support/video.h"

namespace tornelle {
namespace {

constexpr char kHelperVariable[] = "TORNELLE_CURSES_HELPER";
constexpr char kReadyVariable[] = "TORNELLE_CURSES_READY";

// Ends a helper program as the door ends: told to stop by a signal, it
// leaves the screen and closes the display; then it says so in the file
// `ready_path` ".done" and waits for the pane's end (SIGHUP), so the pane
// stays as it left it.
[[noreturn]] void EndWhenStopped(SignalPipe& signals, std::unique_ptr<CursesDisplay> display,
                                 const Screen& screen, const std::string& ready_path,
                                 const std::function<void()>& pass) {
  for (int i = 0; i < 3000 && !signals.Take(); ++i) {
    pass();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  display->Leave(screen);
  display.reset();
  std::ofstream(ready_path + ".done") << "done\n";
  for (int i = 0; i < 3000 && !signals.Take(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  _exit(0);
}

// The drawing program: a framed title, some code page 437 glyphs and the
// cursor at row 12, column 7; `status_screen` adds the text area of rows
// 5-23 and two status lines. It keeps presenting until it is ended.
[[noreturn]] void RunHelper(const char* ready_path, bool status_screen) {
  SignalPipe signals(nullptr);
  std::string error;
  auto display = CursesDisplay::Open(&error);
  if (!display) {
    _exit(3);
  }
  Screen screen;
  DrawWindow(screen, 2, 2, 78, 3, "", 1, 0, 15, 1, 0);
  PutText(screen, " Tornelle; 1.15R ", 2, 2, 0x1E, 0);
  PutText(screen, "\x01\x02\x03 \xB0\xB1\xB2\xDB \x81 end", 10, 5, 0x07, 0);
  if (status_screen) {
    screen.SetTextArea(5, 23);
    PutText(screen, " John Smith", 24, 1, 0x1F, 0);
    PutText(screen, " <F1>Chat <F2>DOS", 25, 1, 0x1F, 0);
  }
  screen.SetCursor(12, 7);
  display->PresentNow(screen);
  std::ofstream(ready_path) << "ready\n";
  CursesDisplay& shown = *display;
  EndWhenStopped(signals, std::move(display), screen, ready_path, [&] { shown.Present(screen); });
}

// The typing program: every key read through the terminal keyboard is
// appended to the file `keys_path` as "code,scan".
[[noreturn]] void RunKeyHelper(const char* ready_path, const char* keys_path) {
  SignalPipe signals(nullptr);
  std::string error;
  auto display = CursesDisplay::Open(&error);
  if (!display) {
    _exit(3);
  }
  TerminalKeyboard keyboard(*display);
  Screen screen;
  display->PresentNow(screen);
  std::ofstream(ready_path) << "ready\n";
  EndWhenStopped(signals, std::move(display), screen, ready_path, [&] {
    while (keyboard.Peek()) {
      const Key key = keyboard.Read();
      std::ofstream(keys_path, std::ios::app) << int{key.code} << "," << int{key.scan} << "\n";
    }
  });
}

// Runs before main when the binary is started as one of the programs.
const bool kHelperStarted = [] {
  const char* mode = getenv(kHelperVariable);
  const char* ready = getenv(kReadyVariable);
  if (mode == nullptr || ready == nullptr) {
    return false;
  }
  if (std::string(mode) == "keys") {
    RunKeyHelper(ready, getenv("TORNELLE_CURSES_KEYS"));
  }
  RunHelper(ready, std::string(mode) == "status");
}();

std::string RunCommand(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return output;
  }
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
    output.append(buffer, n);
  }
  pclose(pipe);
  return output;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

std::string Repeat(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += piece;
  }
  return out;
}

class TmuxSession : public ::testing::Test {
 protected:
  void SetUp() override {
    if (system("command -v tmux >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "tmux is not installed";
    }
    socket_ = "tornelle-test-" + std::to_string(getpid());
    ready_ = std::filesystem::temp_directory_path() / (socket_ + ".ready");
    std::filesystem::remove(ready_);
  }
  void TearDown() override {
    if (!socket_.empty()) {
      Tmux("kill-server 2>/dev/null");
    }
    std::filesystem::remove(ready_);
  }

  std::string Tmux(const std::string& arguments) {
    return RunCommand("LC_ALL=C.UTF-8 tmux -L " + socket_ + " -f /dev/null " + arguments);
  }

  // Starts the drawing program in a pane of `columns` x `rows` and waits
  // until it has drawn.
  void Start(int columns, int rows, const std::string& mode = "draw",
             const std::string& extra = "") {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    const std::string program = "exec env " + extra + " " + std::string(kHelperVariable) + "=" +
                                mode + " " + kReadyVariable + "=" + ready_.string() +
                                " LC_ALL=C.UTF-8 " + self;
    Tmux("new-session -d -s t -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
         " '" + program + "' \\; set-option -t t remain-on-exit on");
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(ready_); }))
        << "the drawing program did not start";
  }

  std::vector<std::string> Pane() { return Lines(Tmux("capture-pane -p -t t")); }

  std::string Show(const std::string& format) {
    std::string value = Tmux("display-message -p -t t '" + format + "'");
    while (!value.empty() && value.back() == '\n') {
      value.pop_back();
    }
    return value;
  }

  template <typename Condition>
  bool WaitFor(Condition condition) {
    for (int i = 0; i < 500; ++i) {
      if (condition()) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // Ends the drawing program with SIGTERM and checks the terminal is back
  // out of the full-screen state, its own screen showing `kept` (the text
  // of the last screen) when that is given.
  void EndWithSignalAndCheckRestored(const std::vector<std::string>& kept = {}) {
    const std::string pid = Show("#{pane_pid}");
    ASSERT_FALSE(pid.empty());
    kill(std::stoi(pid), SIGTERM);
    const auto done = std::filesystem::path(ready_.string() + ".done");
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(done); }));
    std::filesystem::remove(done);
    EXPECT_EQ(Show("#{alternate_on}"), "0");
    if (!kept.empty()) {
      const auto pane = Pane();
      ASSERT_GE(pane.size(), kept.size());
      EXPECT_EQ(std::vector<std::string>(pane.begin(), pane.begin() + kept.size()), kept);
    }
  }

  std::string socket_;
  std::filesystem::path ready_;
};

TEST_F(TmuxSession, DrawsTheScreenWithGlyphsAndCursor) {
  Start(80, 25);
  const std::string top = "┌" + Repeat("─", 77) + "┐";
  ASSERT_TRUE(WaitFor([&] {
    auto pane = Pane();
    return pane.size() >= 10 && pane[0] == top;
  })) << Tmux("capture-pane -p -t t");
  const auto pane = Pane();
  EXPECT_EQ(pane[1], "│ Tornelle; 1.15R " + std::string(60, ' ') + "│");
  EXPECT_EQ(pane[2], "│" + std::string(77, ' ') + "│");
  EXPECT_EQ(pane[3], "└" + Repeat("─", 77) + "┘");
  EXPECT_EQ(pane[9], "    ☺☻♥ ░▒▓█ ü end");
  EXPECT_EQ(Show("#{cursor_x},#{cursor_y}"), "6,11");
  const auto coloured = Lines(Tmux("capture-pane -p -e -t t"));
  ASSERT_GE(coloured.size(), 2u);
  EXPECT_NE(coloured[1].find("44"), std::string::npos) << "no blue background: " << coloured[1];
  EndWithSignalAndCheckRestored({top, "│ Tornelle; 1.15R" + std::string(60, ' ') + " │",
                                 "│" + std::string(77, ' ') + "│", "└" + Repeat("─", 77) + "┘", "",
                                 "", "", "", "", "    ☺☻♥ ░▒▓█ ü end"});
}

TEST_F(TmuxSession, SmallTerminalKeepsTheStatusLinesAndRedrawsWhenResized) {
  Start(80, 24, "status");
  // The frame's top row goes first.
  ASSERT_TRUE(WaitFor([&] {
    auto pane = Pane();
    return pane.size() == 24 && pane[23] == " <F1>Chat <F2>DOS";
  })) << Tmux("capture-pane -p -t t");
  auto pane = Pane();
  EXPECT_EQ(pane[0], "│ Tornelle; 1.15R " + std::string(60, ' ') + "│");
  EXPECT_EQ(pane[8], "    ☺☻♥ ░▒▓█ ü end");
  EXPECT_EQ(pane[22], " John Smith");
  EXPECT_EQ(Show("#{cursor_x},#{cursor_y}"), "6,10");

  // Too narrow for the status lines: the notice heads what fits.
  Tmux("resize-window -t t -x 60 -y 8");
  EXPECT_TRUE(WaitFor([&] {
    auto now = Pane();
    return now.size() == 8 && now[0] == "Terminal 60x8 too small, needs 78x3 (80x25 shows all)" &&
           now[6] == " John Smith" && now[7] == " <F1>Chat <F2>DOS";
  })) << Tmux("capture-pane -p -t t");

  Tmux("resize-window -t t -x 80 -y 25");
  const std::string top = "┌" + Repeat("─", 77) + "┐";
  EXPECT_TRUE(WaitFor([&] {
    auto now = Pane();
    return now.size() == 25 && now[0] == top && now[9] == "    ☺☻♥ ░▒▓█ ü end" &&
           now[24] == " <F1>Chat <F2>DOS";
  })) << Tmux("capture-pane -p -t t");
  EndWithSignalAndCheckRestored();
}

TEST_F(TmuxSession, TerminalKeysArriveInPcCodes) {
  const auto keys = std::filesystem::temp_directory_path() / (socket_ + ".keys");
  std::filesystem::remove(keys);
  Start(80, 25, "keys", "TORNELLE_CURSES_KEYS=" + keys.string());
  Tmux("send-keys -t t F1 F2 a Enter Up PageDown Home BSpace Escape");
  Tmux("send-keys -t t -l é");
  const std::string expected = "0,59\n0,60\n97,0\n13,0\n0,72\n0,81\n0,71\n8,0\n27,0\n130,0\n";
  std::string seen;
  EXPECT_TRUE(WaitFor([&] {
    std::ifstream in(keys);
    seen.assign(std::istreambuf_iterator<char>(in), {});
    return seen == expected;
  })) << seen;
  std::filesystem::remove(keys);
  EndWithSignalAndCheckRestored();
}

}  // namespace
}  // namespace tornelle
