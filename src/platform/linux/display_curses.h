// The operator's terminal as the PC screen: the visible page of the screen
// model drawn with ncursesw, code page 437 shown as its Unicode characters
// and the PC colours as terminal colours. Only cells that changed since the
// last draw are written, and drawing is paced (at most every 20 ms) so the
// door may ask for it after every character.
//
// A terminal smaller than 80 x 25 shows the rows and columns that matter
// most (platform/model/screen_fit.h: the status lines always, the title
// window's frame given up first) and, when even those do not fit, says so
// on its first line; a resized terminal is redrawn. A terminal that cannot
// place the cursor (TERM=dumb) is refused, for the plain stream display.
// The terminal is put back as it was when the display ends, also at exit(),
// and the screen it was left with is written on the terminal's own screen,
// so the run's last messages stay readable. Only one such display exists
// at a time.
#ifndef TORNELLE_PLATFORM_LINUX_DISPLAY_CURSES_H_
#define TORNELLE_PLATFORM_LINUX_DISPLAY_CURSES_H_

#include <cstdint>
#include <memory>
#include <string>

#include "platform/display.h"
#include "platform/model/draw_pacer.h"
#include "platform/model/screen_fit.h"
#include "platform/model/terminal_image.h"

namespace tornelle {

class CursesDisplay : public Display {
 public:
  /// Takes over the terminal on stdin and stdout (raw keys, no echo, the
  /// alternate screen). Returns null and fills `error` when the terminal
  /// cannot be driven (unknown TERM, a terminal that cannot place the
  /// cursor, or another display is open).
  static std::unique_ptr<CursesDisplay> Open(std::string* error);
  ~CursesDisplay() override;
  CursesDisplay(const CursesDisplay&) = delete;
  CursesDisplay& operator=(const CursesDisplay&) = delete;

  bool IsTerminal() const override { return true; }
  /// Ignored while the terminal shows the screen model; while suspended the
  /// text goes to the terminal as the console shows it (control codes other
  /// than BEL, BS, LF and CR as their glyphs), above the child's output.
  void Stream(std::string_view bytes) override;
  /// The same, every control code as its glyph.
  void StreamGlyphs(std::string_view bytes) override;
  /// Draws what changed, at most every 20 ms; nothing when nothing changed.
  void Present(const Screen& screen) override;
  /// Draws what changed now.
  void PresentNow(const Screen& screen) override;
  /// Gives the terminal back as it was, for a child process.
  void Suspend() override;
  /// Takes the terminal again; the next Present redraws every cell.
  void Resume() override;
  /// Keeps the text of `screen`'s visible page, written on the terminal's
  /// own screen when the display ends (when curses drew on an alternate
  /// one).
  void Leave(const Screen& screen) override;

 private:
  CursesDisplay();
  void SetUpColours();
  void Draw(const Screen& screen);
  void ApplyResize();
  void DrawRun(const CellRun& run, int first_row);
  void DrawSizeNotice(const std::string& notice, int columns);
  void PlaceCursor(const Screen& screen, int first_row);
  int PairOf(const TerminalStyle& style) const;

  TerminalImage image_;
  ScreenFit fit_;  // how the screen was last fitted to the terminal
  DrawPacer pacer_;
  uint64_t drawn_version_ = 0;
  bool drawn_once_ = false;
  bool redraw_all_ = true;
  bool suspended_ = false;
  bool colours_ = false;
  bool sixteen_colours_ = false;
  std::string left_text_;
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_LINUX_DISPLAY_CURSES_H_
