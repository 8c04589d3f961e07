// Screens for the platform's own tests, written cell by cell on the active
// page: a text at a place and in a colour, and a frame of code page 437
// single lines. The door draws its screens above the platform
// (support/video.h); these stand in for such screens where the platform
// alone is tested.
#ifndef TORNELLE_PLATFORM_TESTING_SCREEN_CELLS_H_
#define TORNELLE_PLATFORM_TESTING_SCREEN_CELLS_H_

#include <cstdint>
#include <string_view>

#include "platform/model/screen.h"

namespace tornelle {

/// Writes `text` from `row`, `column` (1-based) on, cut at the row's end.
inline void WriteCells(Screen& screen, std::string_view text, int row, int column,
                       uint8_t attribute) {
  for (char c : text) {
    if (column > Screen::kColumns) {
      return;
    }
    screen.At(screen.active_page(), row, column++) = Cell{static_cast<uint8_t>(c), attribute};
  }
}

/// A frame around rows `top` to `bottom` and columns `left` to `right`, on
/// the rows and columns just outside them, whose cells it blanks.
inline void WriteFrame(Screen& screen, int left, int top, int right, int bottom,
                       uint8_t attribute) {
  const int page = screen.active_page();
  for (int row = top - 1; row <= bottom + 1; ++row) {
    for (int column = left - 1; column <= right + 1; ++column) {
      const bool edge_row = row == top - 1 || row == bottom + 1;
      const bool edge_column = column == left - 1 || column == right + 1;
      uint8_t ch = edge_row ? 0xC4 : (edge_column ? 0xB3 : ' ');
      if (edge_row && edge_column) {
        ch = row == top - 1 ? (column == left - 1 ? 0xDA : 0xBF)
                            : (column == left - 1 ? 0xC0 : 0xD9);
      }
      screen.At(page, row, column) = Cell{ch, attribute};
    }
  }
}

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_TESTING_SCREEN_CELLS_H_
