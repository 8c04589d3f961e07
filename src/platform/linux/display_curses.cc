#include "platform/linux/display_curses.h"

#include <curses.h>
#include <errno.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/terminal_capability.h"
#include "platform/model/cp437.h"

namespace tornelle {
namespace {

constexpr std::chrono::milliseconds kDrawInterval(20);

volatile sig_atomic_t g_resized = 0;
bool g_curses_active = false;  // curses owns the terminal now
bool g_open = false;
bool g_exit_hook = false;
SCREEN* g_screen = nullptr;
struct sigaction g_previous_resize;
bool g_installed_resize = false;

void OnResize(int) { g_resized = 1; }

void EndCursesAtExit() {
  if (g_curses_active) {
    endwin();
    g_curses_active = false;
  }
}

// Installed before curses starts, so curses leaves SIGWINCH to us and a
// resize is noticed also when nobody reads keys through curses. The signals
// that end a run are the run's business (they become its endings), so the
// terminal is given back by the display's normal end.
void InstallResizeHandler() {
  struct sigaction resize {};
  sigemptyset(&resize.sa_mask);
  resize.sa_handler = OnResize;
  resize.sa_flags = SA_RESTART;
  g_installed_resize = sigaction(SIGWINCH, &resize, &g_previous_resize) == 0;
}

void RemoveResizeHandler() {
  if (g_installed_resize) {
    sigaction(SIGWINCH, &g_previous_resize, nullptr);
  }
  g_installed_resize = false;
}

// True when the terminal has an alternate screen, whose contents vanish
// when curses ends.
bool HasAlternateScreen() {
  const char* value = tigetstr("rmcup");
  // curses marks a capability that is not a string with (char*)-1.
  return value != nullptr &&
         value != reinterpret_cast<char*>(-1);  // NOLINT(performance-no-int-to-ptr)
}

// The visible page as plain lines, trailing blanks and blank rows at the
// bottom left out.
std::string PageAsText(const Screen& screen) {
  std::vector<std::string> rows;
  for (int row = 1; row <= Screen::kRows; ++row) {
    std::string text = Cp437GlyphsToUtf8(screen.RowText(screen.visible_page(), row));
    text.erase(text.find_last_not_of(' ') + 1);
    rows.push_back(std::move(text));
  }
  while (!rows.empty() && rows.back().empty()) {
    rows.pop_back();
  }
  std::string page;
  for (const std::string& row : rows) {
    page += row + "\r\n";
  }
  return page;
}

void WriteAll(int fd, const std::string& text) {
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;
    }
    written += static_cast<size_t>(n);
  }
}

// An unset locale would make curses show every glyph as "?"; terminals
// today speak UTF-8, so an unset locale is taken to mean UTF-8. A locale
// that is set is honoured.
void SelectLocale() {
  setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (strcmp(codeset, "UTF-8") != 0 && strcmp(codeset, "utf8") != 0) {
    const char* name = setlocale(LC_CTYPE, nullptr);
    if (name != nullptr && (strcmp(name, "C") == 0 || strcmp(name, "POSIX") == 0)) {
      if (setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
        setlocale(LC_CTYPE, "C");
      }
    }
  }
}

// Text for the bare terminal as the PC's console teletype shows it: bell,
// backspace, line feed and carriage return act, every other byte is its
// glyph (the shell's Enter-key symbol is made of two control codes).
std::string TeletypeToUtf8(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte == '\a' || byte == '\b' || byte == '\n' || byte == '\r') {
      out += c;
    } else {
      AppendUtf8(Cp437Glyph(byte), out);
    }
  }
  return out;
}

}  // namespace

std::unique_ptr<CursesDisplay> CursesDisplay::Open(std::string* error) {
  if (g_open) {
    *error = "the terminal is already in use by another display";
    return nullptr;
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    *error = "standard input and output are not both a terminal";
    return nullptr;
  }
  if (!TerminalCanShowScreen(error)) {
    return nullptr;
  }
  SelectLocale();
  InstallResizeHandler();
  g_screen = newterm(nullptr, stdout, stdin);
  if (g_screen == nullptr) {
    RemoveResizeHandler();
    const char* term = getenv("TERM");
    *error = std::string("cannot drive the terminal (TERM=") + (term ? term : "") + ")";
    return nullptr;
  }
  set_term(g_screen);
  g_open = true;
  g_curses_active = true;
  if (!g_exit_hook) {
    g_exit_hook = atexit(EndCursesAtExit) == 0;
  }
  return std::unique_ptr<CursesDisplay>(new CursesDisplay());
}

CursesDisplay::CursesDisplay() : pacer_(kDrawInterval) {
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  meta(stdscr, TRUE);
  set_escdelay(25);
  SetUpColours();
}

CursesDisplay::~CursesDisplay() {
  const bool keep = !left_text_.empty() && HasAlternateScreen();
  if (g_curses_active) {
    endwin();
  }
  g_curses_active = false;
  delscreen(g_screen);
  g_screen = nullptr;
  RemoveResizeHandler();
  g_open = false;
  // The alternate screen is gone: the last one is written again on the
  // terminal's own screen, as the board's console would have kept it.
  if (keep) {
    WriteAll(STDOUT_FILENO, left_text_);
  }
}

void CursesDisplay::Leave(const Screen& screen) { left_text_ = PageAsText(screen); }

void CursesDisplay::SetUpColours() {
  if (!has_colors() || start_color() == ERR) {
    return;
  }
  // Pair 0 is grey on black, the PC's plain colours; the pair of a style is
  // chosen so that this combination lands on it.
  if (COLORS >= 16 && COLOR_PAIRS >= 128) {
    sixteen_colours_ = true;
    for (int pair = 1; pair < 128; ++pair) {
      init_pair(pair, (pair % 16) ^ 7, pair / 16);
    }
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    for (int pair = 1; pair < 64; ++pair) {
      init_pair(pair, (pair % 8) ^ 7, pair / 8);
    }
  } else {
    return;
  }
  colours_ = true;
}

int CursesDisplay::PairOf(const TerminalStyle& style) const {
  if (!colours_) {
    return 0;
  }
  const int per_background = sixteen_colours_ ? 16 : 8;
  return style.background * per_background + (style.foreground ^ 7);
}

void CursesDisplay::Stream(std::string_view bytes) {
  if (!suspended_) {
    return;
  }
  WriteAll(STDOUT_FILENO, TeletypeToUtf8(bytes));
}

void CursesDisplay::StreamGlyphs(std::string_view bytes) {
  if (!suspended_) {
    return;
  }
  WriteAll(STDOUT_FILENO, Cp437GlyphsToUtf8(bytes));
}

void CursesDisplay::Present(const Screen& screen) {
  if (suspended_) {
    return;
  }
  if (drawn_once_ && screen.version() == drawn_version_ && !g_resized && !redraw_all_) {
    return;
  }
  if (!pacer_.Due(std::chrono::steady_clock::now().time_since_epoch())) {
    return;
  }
  Draw(screen);
}

void CursesDisplay::PresentNow(const Screen& screen) {
  if (suspended_) {
    return;
  }
  if (drawn_once_ && screen.version() == drawn_version_ && !g_resized && !redraw_all_) {
    return;
  }
  Draw(screen);
}

void CursesDisplay::ApplyResize() {
  g_resized = 0;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resize_term(size.ws_row, size.ws_col);
  }
  redraw_all_ = true;
}

void CursesDisplay::Draw(const Screen& screen) {
  if (g_resized) {
    ApplyResize();
  }
  const int lines = LINES;
  const int columns = COLS;
  const ScreenFit fit = FitScreen(screen, lines, columns);
  // Rows that come or go move the others: everything is drawn again.
  if (fit.notice != fit_.notice || fit.rows.size() != fit_.rows.size()) {
    redraw_all_ = true;
  }
  fit_ = fit;
  const int first_row = fit.notice ? 1 : 0;
  if (redraw_all_) {
    image_.Invalidate();
    werase(stdscr);
    clearok(curscr, TRUE);
    redraw_all_ = false;
  }
  for (const CellRun& run : image_.Update(screen, fit.rows, fit.columns)) {
    DrawRun(run, first_row);
  }
  if (fit.notice) {
    DrawSizeNotice(TooSmallNotice(screen, lines, columns), columns);
  }
  PlaceCursor(screen, first_row);
  wnoutrefresh(stdscr);
  doupdate();
  drawn_version_ = screen.version();
  drawn_once_ = true;
  pacer_.Drawn(std::chrono::steady_clock::now().time_since_epoch());
}

void CursesDisplay::DrawRun(const CellRun& run, int first_row) {
  for (size_t i = 0; i < run.cells.size(); ++i) {
    const Cell& cell = run.cells[i];
    const TerminalStyle style = StyleOfAttribute(cell.attr, sixteen_colours_);
    attr_t attributes = A_NORMAL;
    if (style.bold) {
      attributes |= A_BOLD;
    }
    if (style.blink) {
      attributes |= A_BLINK;
    }
    if (!colours_) {
      if ((cell.attr & 0x70) != 0) {
        attributes |= A_REVERSE;
      }
      if ((cell.attr & 0x08) != 0) {
        attributes |= A_BOLD;
      }
    }
    const wchar_t text[2] = {static_cast<wchar_t>(Cp437Glyph(cell.ch)), L'\0'};
    cchar_t shown;
    setcchar(&shown, text, attributes, static_cast<short>(PairOf(style)), nullptr);
    mvwadd_wch(stdscr, first_row + run.row - 1, run.column - 1 + static_cast<int>(i), &shown);
  }
}

void CursesDisplay::DrawSizeNotice(const std::string& notice, int columns) {
  wattr_set(stdscr, A_REVERSE, 0, nullptr);
  // The last column is left alone: a terminal of one row would scroll.
  mvwaddnstr(stdscr, 0, 0, notice.c_str(), std::max(columns - 1, 0));
  wattr_set(stdscr, A_NORMAL, 0, nullptr);
  wclrtoeol(stdscr);
}

void CursesDisplay::PlaceCursor(const Screen& screen, int first_row) {
  const int page = screen.visible_page();
  const int row = screen.page_cursor_row(page);
  const int column = screen.page_cursor_column(page);
  const auto shown = std::find(fit_.rows.begin(), fit_.rows.end(), row);
  if (screen.cursor_visible() && shown != fit_.rows.end() && column <= fit_.columns) {
    curs_set(1);
    wmove(stdscr, first_row + static_cast<int>(shown - fit_.rows.begin()), column - 1);
  } else {
    curs_set(0);
  }
}

void CursesDisplay::Suspend() {
  if (suspended_) {
    return;
  }
  def_prog_mode();
  endwin();
  g_curses_active = false;
  suspended_ = true;
}

void CursesDisplay::Resume() {
  if (!suspended_) {
    return;
  }
  reset_prog_mode();
  g_curses_active = true;
  suspended_ = false;
  g_resized = 1;  // the terminal may have changed size meanwhile
  clearok(curscr, TRUE);
  refresh();
  redraw_all_ = true;
}

}  // namespace tornelle
