#include "terminal/output.h"

#include "modem/fossil_port.h"
#include "support/video.h"

namespace tornelle {
namespace {

constexpr uint8_t kBackspace = 8;

// One character on the local screen, through the console in DIRECT mode and
// through the BIOS teletype otherwise; the stream sees it either way.
void ShowChar(Run& run, uint8_t code, bool erasing_backspace) {
  if (!run.config.Direct()) {
    ScreenPutChar(run, code);
    return;
  }
  run.platform.display.Stream(std::string_view(reinterpret_cast<const char*>(&code), 1));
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

}  // namespace

void ShowLocal(Run& run, std::string_view text) {
  bool masked = run.MaskEcho == -1;
  bool lone_backspace = text.size() == 1 && static_cast<uint8_t>(text[0]) == kBackspace;
  for (char c : text) {
    uint8_t code = static_cast<uint8_t>(c);
    if (masked) code = lone_backspace ? kBackspace : '*';
    ShowChar(run, code, /*erasing_backspace=*/true);
  }
}

void SendBoth(Run& run, std::string_view text) {
  // The console starts a row for each of CR and LF; take one of them back.
  if (run.config.Direct() && run.screen.cursor_row() > 5) {
    run.screen.SetCursor(run.screen.cursor_row() - 1, run.screen.cursor_column());
  }
  bool port_takes = true;
  for (char c : text) {
    uint8_t code = static_cast<uint8_t>(c);
    ShowChar(run, code, /*erasing_backspace=*/false);
    // A port that stopped taking bytes in a local run gets none of the rest.
    if (port_takes) port_takes = TransmitWaiting(run, code, /*check_carrier=*/true);
  }
}

}  // namespace tornelle
