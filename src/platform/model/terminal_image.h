// What the terminal shows, kept beside the screen model so that a renderer
// writes only the cells that changed since its last draw (the way tmux keeps
// its grid apart from its tty output), and how a cell's PC colours map onto
// terminal colours. Nothing here talks to a terminal.
#ifndef TORNELLE_PLATFORM_MODEL_TERMINAL_IMAGE_H_
#define TORNELLE_PLATFORM_MODEL_TERMINAL_IMAGE_H_

#include <array>
#include <cstdint>
#include <vector>

#include "platform/model/screen.h"

namespace tornelle {

/// Consecutive cells of one terminal row to be written, starting at (row,
/// column), both 1-based.
struct CellRun {
  int row = 1;
  int column = 1;
  std::vector<Cell> cells;
  bool operator==(const CellRun&) const = default;
};

class TerminalImage {
 public:
  TerminalImage();

  /// Forgets what the terminal shows (after a resize, a clear, or a child
  /// that wrote on it): the next Update gives every cell.
  void Invalidate();

  /// The runs of cells of `screen`'s visible page that differ from what the
  /// terminal shows, where terminal row i shows screen row `rows[i - 1]`
  /// (at most 25 rows) in its first `columns` columns; records them as
  /// shown. Cells outside that area are left as unknown.
  std::vector<CellRun> Update(const Screen& screen, const std::vector<int>& rows, int columns);

 private:
  static constexpr int kCells = Screen::kRows * Screen::kColumns;
  std::array<Cell, kCells> shown_;
  std::array<bool, kCells> known_;
};

/// A PC attribute as terminal colours. Colour numbers are the terminal's
/// (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white;
/// 8-15 their bright forms).
struct TerminalStyle {
  int foreground = 7;
  int background = 0;
  bool bold = false;   ///< bright foreground on a terminal of 8 colours
  bool blink = false;  ///< attribute bit 7
  bool operator==(const TerminalStyle&) const = default;
};

/// The terminal colours of `attribute`. With `sixteen_colours` the bright
/// foregrounds are colours 8-15; otherwise they are colours 0-7 in bold.
TerminalStyle StyleOfAttribute(uint8_t attribute, bool sixteen_colours);

/// The terminal colour of PC colour `pc` (0-15: black, blue, green, cyan,
/// red, magenta, brown, grey, then their bright forms).
int TerminalColourOf(int pc);

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_MODEL_TERMINAL_IMAGE_H_
