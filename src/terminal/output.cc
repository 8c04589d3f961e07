// The dialogue's output: ShowLocal, SendBoth and their kin.
#include <string.h>

#include <string>

#include "support/video.h"
#include "terminal/dialogue.h"

namespace tornelle {
namespace {

constexpr uint8_t kBackspace = 8;

constexpr size_t kStreamPiece = 16384;

// The leading line of `*text` with its LF, taken off it.
std::string_view TakeLine(std::string_view* text) {
  const size_t lf = text->find('\n');
  const size_t end = lf == std::string_view::npos ? text->size() : lf + 1;
  std::string_view line = text->substr(0, end);
  text->remove_prefix(end);
  return line;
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

}  // namespace

// The text on the local screen, through the console in DIRECT mode and
// through the BIOS teletype otherwise, a run of plain characters at a time.
void Dialogue::ShowOnScreen(std::string_view text, bool erasing_backspace) {
  Screen& screen = screen_.image();
  if (!config_.Direct()) {
    screen.TeletypeText(text);
    return;
  }
  if (!erasing_backspace) {
    screen.ConsoleWriteText(text);
    return;
  }
  while (!text.empty()) {
    const size_t backspace = text.find(static_cast<char>(kBackspace));
    screen.ConsoleWriteText(text.substr(0, backspace));
    if (backspace == std::string_view::npos) {
      return;
    }
    // The erasing backspace stays on its row: column 1 erases nothing.
    if (screen.cursor_column() >= 2) {
      ScreenPosition erased = EraseLeft(screen);
      screen.SetCursor(erased.row, erased.column);
    }
    text.remove_prefix(backspace + 1);
  }
}

// The stream sees the text either way, in one piece.
void Dialogue::StreamOut(std::string_view stream) {
  if (!stream.empty()) {
    platform_.display.Stream(stream);
  }
}

// The stream sees the door's own pieces as they are and the quoted ones as
// glyphs.
void Dialogue::StreamOut(const QuotingText& text) {
  for (const TextPiece& piece : text.Pieces()) {
    if (piece.quoted) {
      platform_.display.StreamGlyphs(piece.bytes);
    } else {
      platform_.display.Stream(piece.bytes);
    }
  }
}

// The console starts a row for each of CR and LF; SendBoth takes one of
// them back before its text.
void Dialogue::StepUpForText() {
  Screen& screen = screen_.image();
  if (config_.Direct() && screen.cursor_row() > 5) {
    screen.SetCursor(screen.cursor_row() - 1, screen.cursor_column());
  }
}

// The local screen as SendBoth leaves it for one text.
void Dialogue::ShowSentText(std::string_view text) {
  StepUpForText();
  ShowOnScreen(text, /*erasing_backspace=*/false);
}

// Where the lines that can still be seen start in `lines`, which follow a
// line just shown: 0 (all of them) unless more lines follow than can show,
// the last of those and the line before them end in CR LF, and the cursor
// starts a row in the rows that scroll (in DIRECT mode the step up never
// leaves them).
size_t Dialogue::StartOfVisibleLines(std::string_view lines) const {
  const bool direct = config_.Direct();
  const Screen& screen = screen_.image();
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

void Dialogue::ShowLocal(std::string_view text) {
  std::string masked;
  if (masked_) {
    const bool lone_backspace = text.size() == 1 && static_cast<uint8_t>(text[0]) == kBackspace;
    masked.assign(text.size(), lone_backspace ? static_cast<char>(kBackspace) : '*');
    text = masked;
  }
  ShowOnScreen(text, /*erasing_backspace=*/true);
  StreamOut(text);
}

void Dialogue::SendBoth(std::string_view text) {
  // The operator sees the text first; the caller gets it in one block, and
  // what the buffer does not take waits there byte by byte. A port that
  // stopped taking bytes in a local run gets none of the rest.
  ShowSentText(text);
  StreamOut(text);
  line_.TransmitText(text, /*check_carrier=*/true);
}

void Dialogue::SendBothLines(std::string_view lines, FilePlace from) {
  if (lines.empty()) {
    return;
  }
  // The caller's bytes go out first, in large writes; the local screen is
  // then brought to where the lines' own SendBoth calls would leave it.
  line_.TransmitText(lines, /*check_carrier=*/true, from);
  std::string_view rest = lines;
  ShowSentText(TakeLine(&rest));
  rest.remove_prefix(StartOfVisibleLines(rest));
  while (!rest.empty()) {
    ShowSentText(TakeLine(&rest));
  }
  // The stream gathers and writes a piece at a time: one this size always
  // fits what it keeps for a slow reader.
  for (size_t piece = 0; piece < lines.size(); piece += kStreamPiece) {
    StreamOut(lines.substr(piece, kStreamPiece));
  }
}

void Dialogue::SendBothAndDrain(std::string_view text) {
  SendBoth(text);
  line_.DrainOutput();
}

void Dialogue::ShowLocal(const QuotingText& text) {
  if (masked_) {
    ShowLocal(text.bytes());  // asterisks: nothing of the quote is shown
    return;
  }
  ShowOnScreen(text.bytes(), /*erasing_backspace=*/true);
  StreamOut(text);
}

void Dialogue::SendBoth(const QuotingText& text) {
  ShowSentText(text.bytes());
  StreamOut(text);
  line_.TransmitText(text.bytes(), /*check_carrier=*/true);
}

void Dialogue::SendBothAndDrain(const QuotingText& text) {
  SendBoth(text);
  line_.DrainOutput();
}

void Dialogue::EchoKey(std::string_view key) {
  if (key == "\r" || key == "\b") {
    ShowLocal(key);
    return;
  }
  ShowLocal(Quoted{key});
}

}  // namespace tornelle
