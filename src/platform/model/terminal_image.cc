/*
 * Keeps a copy of what the terminal shows, cell by cell, and compares the screen's visible page
 * with it, so that Update gives back only the differing cells, joined into runs. Update records a
 * cell as shown before anyone has written it, so a caller that drops a run must call Invalidate.
 * The colour functions keep no state.
 */
#include "platform/model/terminal_image.h"

#include <algorithm>

namespace tornelle {

TerminalImage::TerminalImage() { Invalidate(); }

void TerminalImage::Invalidate() { known_.fill(false); }

std::vector<CellRun> TerminalImage::Update(const Screen& screen, const std::vector<int>& rows,
                                           int columns) {
  const int shown_rows = std::min(static_cast<int>(rows.size()), Screen::kRows);
  columns = std::clamp(columns, 0, Screen::kColumns);
  const int page = screen.visible_page();
  std::vector<CellRun> runs;
  for (int row = 1; row <= shown_rows; ++row) {
    CellRun* open = nullptr;  // the run that the previous cell extended
    for (int column = 1; column <= columns; ++column) {
      const int index = (row - 1) * Screen::kColumns + (column - 1);
      const Cell& cell = screen.At(page, rows[row - 1], column);
      if (known_[index] && shown_[index] == cell) {
        open = nullptr;
        continue;
      }
      shown_[index] = cell;
      known_[index] = true;
      if (open == nullptr) {
        runs.push_back(CellRun{row, column, {}});
        // This pointer stays valid because runs grows only when open is null.
        open = &runs.back();
      }
      open->cells.push_back(cell);
    }
  }
  return runs;
}

int TerminalColourOf(int pc) {
  // The PC orders blue, green, red as bits 0, 1, 2; terminals red, green, blue.
  static constexpr int kBase[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // Bits 0 and 2 trade places and bit 3 is kept: PC 14 becomes 3 + 8 = 11.
  return kBase[pc & 7] + ((pc & 8) ? 8 : 0);
}

TerminalStyle StyleOfAttribute(uint8_t attribute, bool sixteen_colours) {
  const int foreground = attribute & 15;
  TerminalStyle style;
  style.background = TerminalColourOf((attribute >> 4) & 7);
  style.blink = (attribute & 0x80) != 0;
  if (sixteen_colours) {
    style.foreground = TerminalColourOf(foreground);
  } else {
    style.foreground = TerminalColourOf(foreground & 7);
    style.bold = (foreground & 8) != 0;
  }
  return style;
}

}  // namespace tornelle
