// Direct writes into the text screen, past the console: texts at a given
// place and colour, framed windows (optionally growing from their centre and
// casting a shadow), colour attributes, and the erasing backspace. The local
// status screen is built from these; none of them scrolls, and only
// EraseLeft moves the cursor.
#ifndef TORNELLE_SUPPORT_VIDEO_H_
#define TORNELLE_SUPPORT_VIDEO_H_

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/model/screen.h"

namespace tornelle {

/// A row and a column on the screen, 1-based.
struct ScreenPosition {
  int row = 1;
  int column = 1;
  bool operator==(const ScreenPosition&) const = default;
};

/// The interior of one window box, as drawn.
struct WindowBox {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const WindowBox&) const = default;
};

/// Called after each box of a window has been drawn (an exploding window
/// draws several), so a caller can show the growth.
using WindowObserver = std::function<void(const WindowBox&)>;

/// DrawWindow option bit: the window grows from its centre.
inline constexpr int16_t kWindowExplode = 1;
/// DrawWindow options above this value add a shadow.
inline constexpr int16_t kWindowShadowAbove = 1;

/// The attribute of a foreground (0-15, 16-31 blinking; low byte counts)
/// on a background (counted modulo 8).
uint8_t MakeAttribute(int16_t foreground, int16_t background);

/// Writes `text` into consecutive cells of `page` from (row, column) on, in
/// `attribute`. Text running past the row's end goes on at the next row;
/// cells beyond the page are dropped. An empty text writes nothing.
void PutText(Screen& screen, std::string_view text, int row, int column, uint8_t attribute,
             int page);

/// Draws a framed, blank-filled window whose interior is columns left-right
/// and rows top-bottom of `page`; the frame lies one cell outside it. The
/// low byte of `style` chooses the frame characters; a `title` that fits
/// is shown in brackets in the top line. Option bit 0 makes the window grow
/// from its centre; options above 1 add a shadow. Returns how many boxes
/// were drawn.
int DrawWindow(Screen& screen, int left, int top, int right, int bottom, std::string_view title,
               int16_t style, int16_t options, int16_t foreground, int16_t background, int page,
               const WindowObserver& on_box = {});

/// Blanks the cell before the active page's cursor (the last column of the
/// previous row from column 1; the top-left corner itself at the corner) by
/// the teletype rule, which leaves the cursor one cell right of it. Returns
/// the blanked cell.
ScreenPosition EraseLeft(Screen& screen);

}  // namespace tornelle

#endif  // TORNELLE_SUPPORT_VIDEO_H_
