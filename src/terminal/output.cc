#include "terminal/output.h"

#include <string>

#include "port/fossil_port.h"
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
  // The console starts a row for each of CR and LF; take one of them back.
  if (run.Config.Direct() && run.Screen.cursor_row() > 5) {
    run.Screen.SetCursor(run.Screen.cursor_row() - 1, run.Screen.cursor_column());
  }
  // The operator sees the text first; the caller gets it in one block, and
  // what the buffer does not take waits there byte by byte. A port that
  // stopped taking bytes in a local run gets none of the rest.
  const bool direct = run.Config.Direct();
  ShowOnScreen(run, direct, text, /*erasing_backspace=*/false);
  StreamOut(run, text);
  TransmitText(run, text, /*check_carrier=*/true);
}

void SendBothAndDrain(Run& run, std::string_view text) {
  SendBoth(run, text);
  DrainOutput(run);
}

}  // namespace tornelle
