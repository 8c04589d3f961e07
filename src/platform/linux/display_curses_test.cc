// The renderer on a real terminal: the test binary runs itself as a small
// drawing program inside a detached tmux session and reads the pane back.
#include "platform/linux/display_curses.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/keyboard_terminal.h"
#include "platform/linux/signal_pipe.h"
#include "platform/model/cp437.h"
#include "platform/model/screen.h"
#include "platform/model/screen_fit.h"
#include "platform/testing/fake_platform.h"
#include "platform/testing/interrupting_signal.h"
#include "platform/testing/pseudo_terminal.h"
#include "platform/testing/screen_cells.h"

namespace tornelle {
namespace {

constexpr char kHelperVariable[] = "TORNELLE_CURSES_HELPER";
constexpr char kReadyVariable[] = "TORNELLE_CURSES_READY";

// The resize handler of the board that starts a helper program; the
// display has its own while it lives and gives this one back.
void BoardsResizeHandler(int) {}

bool BoardsResizeHandlerIsBack() {
  struct sigaction now {};
  sigaction(SIGWINCH, nullptr, &now);
  return now.sa_handler == BoardsResizeHandler;
}

// Ends a helper program as the door ends: told to stop by a signal, it
// leaves the screen and closes the display; then it says so in the file
// `ready_path` ".done", with whether the board's resize handler is back,
// and waits for the pane's end (SIGHUP), so the pane stays as it left it.
[[noreturn]] void EndWhenStopped(SignalPipe& signals, std::unique_ptr<CursesDisplay> display,
                                 const Screen& screen, const std::string& ready_path,
                                 const std::function<void()>& pass) {
  for (int i = 0; i < 3000 && !signals.Take(); ++i) {
    pass();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  display->Leave(screen);
  display.reset();
  std::ofstream(ready_path + ".done.new")
      << "done\n"
      << (BoardsResizeHandlerIsBack() ? "resize handler given back" : "resize handler kept")
      << "\n";
  std::filesystem::rename(ready_path + ".done.new", ready_path + ".done");
  for (int i = 0; i < 3000 && !signals.Take(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  _exit(0);
}

// The drawing program: a framed title, some code page 437 glyphs and the
// cursor at row 12, column 7; `status_screen` adds the text area of rows
// 5-23 and two status lines. It keeps presenting until it is ended.
Screen DrawnScreen(bool status_screen) {
  Screen screen;
  WriteFrame(screen, 2, 2, 78, 3, 0x1F);
  WriteCells(screen, " Tornelle; 1.15R ", 2, 2, 0x1E);
  WriteCells(screen, "\x01\x02\x03 \xB0\xB1\xB2\xDB \x81 end", 10, 5, 0x07);
  if (status_screen) {
    screen.SetTextArea(5, 23);
    WriteCells(screen, " John Smith", 24, 1, 0x1F);
    WriteCells(screen, " <F1>Chat <F2>DOS", 25, 1, 0x1F);
  }
  screen.SetCursor(12, 7);
  return screen;
}

[[noreturn]] void RunHelper(const char* ready_path, bool status_screen) {
  SignalPipe signals(nullptr);
  std::string error;
  auto display = CursesDisplay::Open(&error);
  if (!display) {
    _exit(3);
  }
  display.reset();  // a display that was closed leaves the terminal to the next
  display = CursesDisplay::Open(&error);
  if (!display) {
    _exit(4);
  }
  const Screen screen = DrawnScreen(status_screen);
  display->PresentNow(screen);
  std::string second_error;
  const bool second = CursesDisplay::Open(&second_error) != nullptr;
  std::ofstream(ready_path) << "ready\n" << (second ? "a second display" : second_error) << "\n";
  CursesDisplay& shown = *display;
  EndWhenStopped(signals, std::move(display), screen, ready_path, [&] { shown.Present(screen); });
}

// The colour program: one letter in each of a few PC attributes, a row
// each: grey on black, bright yellow on blue, bright white on red, bright
// red on black, black on grey.
constexpr uint8_t kColourRows[] = {0x07, 0x1E, 0x4F, 0x0C, 0x70};

[[noreturn]] void RunColourHelper(const char* ready_path) {
  SignalPipe signals(nullptr);
  std::string error;
  auto display = CursesDisplay::Open(&error);
  if (!display) {
    _exit(3);
  }
  Screen screen;
  for (int row = 0; row < static_cast<int>(sizeof kColourRows); ++row) {
    WriteCells(screen, "ab", row + 1, 1, kColourRows[row]);
  }
  screen.SetCursorVisible(false);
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

// The text the streaming program writes while the display is suspended:
// numbered pieces, far more than a terminal buffers.
std::string StreamedText() {
  std::string text;
  for (int i = 0; i < 40000; ++i) {
    char piece[16];
    std::snprintf(piece, sizeof piece, "<%05d>", i);
    text += piece;
  }
  return text;
}

// The streaming program: the display suspended, as for the shell, and the
// text streamed to the terminal; then the display taken back and closed.
[[noreturn]] void RunStreamHelper(const char* ready_path) {
  std::string error;
  auto display = CursesDisplay::Open(&error);
  if (!display) {
    std::ofstream(ready_path) << error << "\n";
    _exit(3);
  }
  display->Suspend();
  display->Stream(StreamedText());
  display->Resume();
  display.reset();
  std::ofstream(ready_path) << "streamed\n";
  _exit(0);
}

// Runs before main when the binary is started as one of the programs.
const bool kHelperStarted = [] {
  const char* mode = getenv(kHelperVariable);
  const char* ready = getenv(kReadyVariable);
  if (mode == nullptr || ready == nullptr) {
    return false;
  }
  struct sigaction board {};
  board.sa_handler = BoardsResizeHandler;
  sigemptyset(&board.sa_mask);
  sigaction(SIGWINCH, &board, nullptr);
  if (std::string(mode) == "colours") {
    RunColourHelper(ready);
  }
  if (std::string(mode) == "stream") {
    RunStreamHelper(ready);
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
    std::ifstream said(done);
    std::string line, handler;
    std::getline(said, line);
    std::getline(said, handler);
    EXPECT_EQ(handler, "resize handler given back");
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

TEST(CursesDisplayTest, WithoutATerminalOnBothSidesThereIsNoDisplay) {
  const int saved = dup(STDIN_FILENO);
  const int null_input = open("/dev/null", O_RDONLY);
  ASSERT_GE(null_input, 0);
  dup2(null_input, STDIN_FILENO);
  std::string error;
  const bool opened = CursesDisplay::Open(&error) != nullptr;
  dup2(saved, STDIN_FILENO);
  close(saved);
  close(null_input);
  EXPECT_FALSE(opened);
  EXPECT_EQ(error, "standard input and output are not both a terminal");
}

TEST_F(TmuxSession, DrawsTheScreenWithGlyphsAndCursor) {
  Start(80, 25);
  {
    std::ifstream said(ready_);
    std::string line, second;
    std::getline(said, line);
    std::getline(said, second);
    EXPECT_EQ(second, "the terminal is already in use by another display");
  }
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

// What the terminal shows of a cell: its character and the graphic
// rendition in force there, read from capture-pane's escape sequences.
struct Rendition {
  int foreground = 37;  // grey; the terminal's default counts as grey
  int background = 40;  // black, likewise
  bool bold = false;
  bool reverse = false;
  bool operator==(const Rendition&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rendition& r) {
  return out << r.foreground << "/" << r.background << (r.bold ? " bold" : "")
             << (r.reverse ? " reverse" : "");
}

// The rendition of the first character of each line of `captured`.
std::vector<Rendition> FirstCellRenditions(const std::string& captured) {
  std::vector<Rendition> firsts;
  Rendition now;
  bool line_started = false;
  for (size_t i = 0; i < captured.size(); ++i) {
    if (captured[i] == '\x1b' && i + 1 < captured.size() && captured[i + 1] == '[') {
      const size_t end = captured.find('m', i);
      std::istringstream codes(captured.substr(i + 2, end - i - 2));
      for (std::string code; std::getline(codes, code, ';');) {
        const int n = code.empty() ? 0 : std::stoi(code);
        if (n == 0) {
          now = Rendition{};
        } else if (n == 1) {
          now.bold = true;
        } else if (n == 7) {
          now.reverse = true;
        } else if (n == 22) {
          now.bold = false;
        } else if (n == 27) {
          now.reverse = false;
        } else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) {
          now.foreground = n;
        } else if (n == 39) {
          now.foreground = 37;
        } else if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107)) {
          now.background = n;
        } else if (n == 49) {
          now.background = 40;
        }
      }
      i = end;
    } else if (captured[i] == '\n') {
      line_started = false;
    } else if (!line_started) {
      firsts.push_back(now);
      line_started = true;
    }
  }
  return firsts;
}

// Grey on black, bright yellow on blue, bright white on red, bright red on
// black, black on grey, on terminals of 16 colours, of 8 (bright as bold)
// and of none (a background as reverse video, bright as bold).
TEST_F(TmuxSession, ColoursAsTheTerminalHasThem) {
  const struct {
    const char* term;
    std::vector<Rendition> rows;
  } terminals[] = {
      {"xterm-256color",
       {{37, 40, false, false},
        {93, 44, false, false},
        {97, 41, false, false},
        {91, 40, false, false},
        {30, 47, false, false}}},
      {"screen",
       {{37, 40, false, false},
        {33, 44, true, false},
        {37, 41, true, false},
        {31, 40, true, false},
        {30, 47, false, false}}},
      {"vt220",
       {{37, 40, false, false},
        {37, 40, true, true},
        {37, 40, true, true},
        {37, 40, true, false},
        {37, 40, false, true}}},
      // Colours, but too few pairs for sixteen foregrounds on eight
      // backgrounds, or for eight on eight: the next poorer way.
      {"tornelle-16c64p",
       {{37, 40, false, false},
        {33, 44, true, false},
        {37, 41, true, false},
        {31, 40, true, false},
        {30, 47, false, false}}},
      {"tornelle-8c8p",
       {{37, 40, false, false},
        {37, 40, true, true},
        {37, 40, true, true},
        {37, 40, true, false},
        {37, 40, false, true}}},
  };
  // Terminals of our own, described for the helpers to find.
  TempDir terminfo;
  terminfo.Write("src",
                 "tornelle-16c64p|sixteen colours and 64 pairs,\n"
                 "\tcolors#16, pairs#64, use=xterm-256color,\n"
                 "tornelle-8c8p|eight colours and eight pairs,\n"
                 "\tcolors#8, pairs#8, use=screen,\n");
  ASSERT_EQ(system(("tic -x -o " + terminfo.path() + " " + terminfo.Path("src")).c_str()), 0);
  const std::string first_socket = socket_;
  for (const auto& terminal : terminals) {
    SCOPED_TRACE(terminal.term);
    socket_ = first_socket + "-" + terminal.term;  // a server of its own each
    Start(80, 25, "colours", "TERMINFO=" + terminfo.path() + " TERM=" + std::string(terminal.term));
    std::vector<Rendition> seen;
    EXPECT_TRUE(WaitFor([&] {
      const std::string captured = Tmux("capture-pane -p -e -t t");
      seen = FirstCellRenditions(captured);
      seen.resize(std::min(seen.size(), std::size(kColourRows)));
      return Pane().size() >= 5 && Pane()[4] == "ab" && seen == terminal.rows;
    })) << ::testing::PrintToString(seen);
    EndWithSignalAndCheckRestored();
    Tmux("kill-server 2>/dev/null");
    std::filesystem::remove(ready_);
  }
}

// What the pane must show of the status screen at `columns` x `lines`: the
// rows the fit chooses, below the notice when there is one; nothing else.
std::vector<std::string> ExpectedPane(int columns, int lines) {
  const Screen screen = DrawnScreen(true);
  const ScreenFit fit = FitScreen(screen, lines, columns);
  std::vector<std::string> pane;
  if (fit.notice) {
    pane.push_back(TooSmallNotice(screen, lines, columns).substr(0, columns - 1));
  }
  for (int row : fit.rows) {
    std::string text;
    for (char c : screen.RowText(0, row).substr(0, fit.columns)) {
      AppendUtf8(Cp437Glyph(static_cast<uint8_t>(c)), text);
    }
    pane.push_back(text);
  }
  pane.resize(lines);
  for (std::string& line : pane) {
    line.erase(line.find_last_not_of(' ') + 1);
  }
  return pane;
}

// Terminal sizes one after another, each only too short, only too narrow,
// both, or larger: after each resize the pane shows exactly what fits, and
// nothing of what the size before it showed stays behind.
TEST_F(TmuxSession, EverySizeShowsWhatFitsAndNothingStale) {
  Start(80, 25, "status");
  const std::pair<int, int> sizes[] = {{80, 25}, {80, 12}, {70, 25}, {100, 30},
                                       {60, 8},  {79, 25}, {80, 25}};
  for (auto [columns, lines] : sizes) {
    SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(lines));
    Tmux("resize-window -t t -x " + std::to_string(columns) + " -y " + std::to_string(lines));
    const std::vector<std::string> expected = ExpectedPane(columns, lines);
    std::vector<std::string> pane;
    EXPECT_TRUE(WaitFor([&] { return (pane = Pane()) == expected; }))
        << ::testing::PrintToString(pane) << "\nwanted " << ::testing::PrintToString(expected);
  }
  EndWithSignalAndCheckRestored();
}

// A terminal that takes its output slowly, and resizes (SIGWINCH) while
// the door writes to it: writes end early, part done, and the rest follows
// them; every piece arrives once, in order.
TEST(CursesStreamTest, WritesCutShortByResizesLoseAndRepeatNothing) {
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.ok());
  const std::string ready = std::filesystem::temp_directory_path() /
                            ("tornelle-stream-" + std::to_string(getpid()) + ".ready");
  std::filesystem::remove(ready);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  const std::string mode = std::string(kHelperVariable) + "=stream";
  const std::string ready_variable = std::string(kReadyVariable) + "=" + ready;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int line = open(terminal.slave_path().c_str(), O_RDWR | O_NOCTTY);
    dup2(line, STDIN_FILENO);
    dup2(line, STDOUT_FILENO);
    setenv("TERM", "xterm", 1);
    putenv(const_cast<char*>(mode.c_str()));
    putenv(const_cast<char*>(ready_variable.c_str()));
    execl(self.c_str(), self.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string shown;
  auto take = [&](size_t most) {
    char chunk[4096];
    for (size_t taken = 0; taken < most;) {
      pollfd readable{terminal.master(), POLLIN, 0};
      if (poll(&readable, 1, 20) <= 0) {
        return;
      }
      const ssize_t n = read(terminal.master(), chunk, std::min(sizeof chunk, most - taken));
      if (n <= 0) {
        return;
      }
      shown.append(chunk, static_cast<size_t>(n));
      taken += static_cast<size_t>(n);
    }
  };
  // Each time the program is stuck in a write, a resize, then a little read.
  int interruptions = 0;
  for (int round = 0; round < 20; ++round) {
    if (WaitUntilAsleepInACall(child, child)) {
      kill(child, SIGWINCH);
      ++interruptions;
    }
    take(3000);
  }
  int status = 0;
  for (int i = 0; i < 500 && waitpid(child, &status, WNOHANG) == 0; ++i) {
    take(1 << 20);
  }
  take(1 << 20);
  if (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  std::ifstream said(ready);
  std::string outcome;
  std::getline(said, outcome);
  std::filesystem::remove(ready);
  EXPECT_EQ(outcome, "streamed");
  EXPECT_GT(interruptions, 0);
  const std::string text = StreamedText();
  const size_t at = shown.find(text.substr(0, 7));
  ASSERT_NE(at, std::string::npos);
  EXPECT_TRUE(shown.compare(at, text.size(), text) == 0) << "pieces lost, repeated or out of order";
  EXPECT_EQ(shown.find(text.substr(0, 7), at + 1), std::string::npos);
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
