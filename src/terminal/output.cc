#include "terminal/output.h"

#include <string.h>

#include <string>

#include "port/line.h"
#include "support/video.h"

namespace tornelle {
namespace {

constexpr uint8_t kBackspace = 8;

// The text on the local screen, through the console in DIRECT mode and
// through the BIOS teletype otherwise, a run of plain characters at a time.
void ShowOnScreen(Run& run, bool direct, std::string_view text, bool erasing_backspace) {
  if (!direct) {
    run.Screen.TeletypeText(text);
    return;
  }
  if (!erasing_backspace) {
    run.Screen.ConsoleWriteText(text);
    return;
  }
  while (!text.empty()) {
    const size_t backspace = text.find(static_cast<char>(kBackspace));
    run.Screen.ConsoleWriteText(text.substr(0, backspace));
    if (backspace == std::string_view::npos) {
      return;
    }
    // The erasing backspace stays on its row: column 1 erases nothing.
    if (run.Screen.cursor_column() >= 2) {
      ScreenPosition erased = EraseLeft(run.Screen);
      run.Screen.SetCursor(erased.row, erased.column);
    }
    text.remove_prefix(backspace + 1);
  }
}

// The stream sees the text either way, in one piece.
void StreamOut(Run& run, std::string_view stream) {
  if (!stream.empty()) {
    run.Platform.display.Stream(stream);
  }
}

// The stream sees the door's own pieces as they are and the quoted ones as
// glyphs.
void StreamOut(Run& run, const QuotingText& text) {
  for (const TextPiece& piece : text.Pieces()) {
    if (piece.quoted) {
      run.Platform.display.StreamGlyphs(piece.bytes);
    } else {
      run.Platform.display.Stream(piece.bytes);
    }
  }
}

constexpr size_t kStreamPiece = 16384;

// The console starts a row for each of CR and LF; SendBoth takes one of
// them back before its text.
void StepUpForText(Run& run, bool direct) {
  if (direct && run.Screen.cursor_row() > 5) {
    run.Screen.SetCursor(run.Screen.cursor_row() - 1, run.Screen.cursor_column());
  }
}

// The leading line of `*text` with its LF, taken off it.
std::string_view TakeLine(std::string_view* text) {
  const size_t lf = text->find('\n');
  const size_t end = lf == std::string_view::npos ? text->size() : lf + 1;
  std::string_view line = text->substr(0, end);
  text->remove_prefix(end);
  return line;
}

// The local screen as SendBoth leaves it for one text.
void ShowSentText(Run& run, bool direct, std::string_view text) {
  StepUpForText(run, direct);
  ShowOnScreen(run, direct, text, /*erasing_backspace=*/false);
}

// The rows a text scrolls through: the console's text area in DIRECT mode,
// the whole page through the BIOS teletype.
int TopRow(const Screen& screen, bool direct) { return direct ? screen.text_top() : 1; }
int BottomRow(const Screen& screen, bool direct) {
  return direct ? screen.text_bottom() : Screen::kRows;
}

// Of lines shown one after another, each ended by CR LF, only the last ones
// can still be seen. Every line ends a row lower than it began (in DIRECT
// mode two rows less the step up) until it ends at the bottom of the rows
// that scroll, and stays there; so from the cursor's row now, however many
// lines come between, the cursor is at the bottom after as many lines as
// rows lie below it, and from there on goes the same way. After as many
// lines again as there are scrolling rows, every one of them has been
// scrolled in blank and written by those lines since.
size_t LinesThatCanShow(const Screen& screen, bool direct) {
  const int bottom = BottomRow(screen, direct);
  return static_cast<size_t>((bottom - screen.cursor_row()) +
                             (bottom - TopRow(screen, direct) + 1));
}

// Where the lines that can still be seen start in `lines`, which follow a
// line just shown: 0 (all of them) unless more lines follow than can show,
// the last of those and the line before them end in CR LF, and the cursor
// starts a row in the rows that scroll (in DIRECT mode the step up never
// leaves them).
size_t StartOfVisibleLines(const Run& run, bool direct, std::string_view lines) {
  const Screen& screen = run.Screen;
  if (screen.cursor_column() != 1 || screen.cursor_row() < TopRow(screen, direct) ||
      screen.cursor_row() > BottomRow(screen, direct) || (direct && screen.text_top() > 5)) {
    return 0;
  }
  const size_t can_show = LinesThatCanShow(screen, direct);
  size_t end = lines.size();
  for (size_t counted = 0; counted <= can_show; ++counted) {
    const void* lf = memrchr(lines.data(), '\n', end);
    end = lf == nullptr ? 0 : static_cast<size_t>(static_cast<const char*>(lf) - lines.data());
    if (end == 0 || lines[end - 1] != '\r') {
      return 0;
    }
  }
  return end + 1;
}

}  // namespace

void ShowLocal(Run& run, std::string_view text) {
  const bool direct = run.Config.Direct();
  std::string masked;
  if (run.MaskEcho == -1) {
    const bool lone_backspace = text.size() == 1 && static_cast<uint8_t>(text[0]) == kBackspace;
    masked.assign(text.size(), lone_backspace ? static_cast<char>(kBackspace) : '*');
    text = masked;
  }
  ShowOnScreen(run, direct, text, /*erasing_backspace=*/true);
  StreamOut(run, text);
}

void SendBoth(Run& run, std::string_view text) {
  // The operator sees the text first; the caller gets it in one block, and
  // what the buffer does not take waits there byte by byte. A port that
  // stopped taking bytes in a local run gets none of the rest.
  ShowSentText(run, run.Config.Direct(), text);
  StreamOut(run, text);
  run.line.TransmitText(text, /*check_carrier=*/true);
}

void SendBothLines(Run& run, std::string_view lines) {
  if (lines.empty()) {
    return;
  }
  // The caller's bytes go out first, in large writes; the local screen is
  // then brought to where the lines' own SendBoth calls would leave it.
  run.line.TransmitText(lines, /*check_carrier=*/true);
  const bool direct = run.Config.Direct();
  std::string_view rest = lines;
  ShowSentText(run, direct, TakeLine(&rest));
  rest.remove_prefix(StartOfVisibleLines(run, direct, rest));
  while (!rest.empty()) {
    ShowSentText(run, direct, TakeLine(&rest));
  }
  // The stream gathers and writes a piece at a time: one this size always
  // fits what it keeps for a slow reader.
  for (size_t piece = 0; piece < lines.size(); piece += kStreamPiece) {
    StreamOut(run, lines.substr(piece, kStreamPiece));
  }
}

void SendBothAndDrain(Run& run, std::string_view text) {
  SendBoth(run, text);
  run.line.DrainOutput();
}

void ShowLocal(Run& run, const QuotingText& text) {
  if (run.MaskEcho == -1) {
    ShowLocal(run, text.bytes());  // asterisks: nothing of the quote is shown
    return;
  }
  ShowOnScreen(run, run.Config.Direct(), text.bytes(), /*erasing_backspace=*/true);
  StreamOut(run, text);
}

void SendBoth(Run& run, const QuotingText& text) {
  ShowSentText(run, run.Config.Direct(), text.bytes());
  StreamOut(run, text);
  run.line.TransmitText(text.bytes(), /*check_carrier=*/true);
}

void SendBothAndDrain(Run& run, const QuotingText& text) {
  SendBoth(run, text);
  run.line.DrainOutput();
}

void EchoKey(Run& run, std::string_view key) {
  if (key == "\r" || key == "\b") {
    ShowLocal(run, key);
    return;
  }
  ShowLocal(run, Quoted{key});
}

}  // namespace tornelle
