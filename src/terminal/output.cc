#include "terminal/output.h"

#include <string>

#include "modem/fossil_port.h"
#include "support/video.h"

namespace tornelle {
namespace {

constexpr uint8_t kBackspace = 8;

// One character on the local screen, through the console in DIRECT mode and
// through the BIOS teletype otherwise; the stream sees it either way, in one
// piece per text (`stream` collects it).
void ShowChar(Run& run, bool direct, uint8_t code, bool erasing_backspace, std::string* stream) {
  stream->push_back(static_cast<char>(code));
  if (!direct) {
    run.screen.Teletype(code);
    return;
  }
  if (code == kBackspace && erasing_backspace) {
    // The erasing backspace stays on its row: column 1 erases nothing.
    if (run.screen.cursor_column() >= 2) {
      ScreenPosition erased = EraseLeft(run.screen);
      run.screen.SetCursor(erased.row, erased.column);
    }
    return;
  }
  run.screen.ConsoleWrite(code);
}

void StreamOut(Run& run, const std::string& stream) {
  if (!stream.empty()) run.platform.display.Stream(stream);
}

}  // namespace

void ShowLocal(Run& run, std::string_view text) {
  const bool direct = run.config.Direct();
  bool masked = run.MaskEcho == -1;
  bool lone_backspace = text.size() == 1 && static_cast<uint8_t>(text[0]) == kBackspace;
  std::string stream;
  stream.reserve(text.size());
  for (char c : text) {
    uint8_t code = static_cast<uint8_t>(c);
    if (masked) code = lone_backspace ? kBackspace : '*';
    ShowChar(run, direct, code, /*erasing_backspace=*/true, &stream);
  }
  StreamOut(run, stream);
}

void SendBoth(Run& run, std::string_view text) {
  // The console starts a row for each of CR and LF; take one of them back.
  if (run.config.Direct() && run.screen.cursor_row() > 5) {
    run.screen.SetCursor(run.screen.cursor_row() - 1, run.screen.cursor_column());
  }
  // The operator sees the text first; the caller gets it in one block, and
  // what the buffer does not take waits there byte by byte. A port that
  // stopped taking bytes in a local run gets none of the rest.
  std::string stream;
  stream.reserve(text.size());
  const bool direct = run.config.Direct();
  for (char c : text) {
    ShowChar(run, direct, static_cast<uint8_t>(c), /*erasing_backspace=*/false, &stream);
  }
  StreamOut(run, stream);
  TransmitText(run, text, /*check_carrier=*/true);
}

}  // namespace tornelle
