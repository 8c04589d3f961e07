/*
 * Paints text and framed windows into a Screen's cells and erases the character left of the
 * cursor. DrawWindow settles frame and colours once in a WindowPaint, then gives DrawBox a single
 * box, or a growing series when the window explodes; ComposeBox prepares the lines and PutText
 * writes them. Box coordinates mean the inside: the frame lies one cell beyond them, the shadow to
 * the left and below.
 */
#include "support/video.h"

#include <algorithm>
#include <string>

namespace tornelle {
namespace {

/// The frame characters of one style, in code page 437.
struct FrameStyle {
  uint8_t top_left, top, top_right, side, bottom_left, bottom, bottom_right;
};

FrameStyle FrameStyleOf(int16_t style) {
  // Only the low byte selects. Style 1 is single lines, 2 double, 3 single with double sides; any
  // other value above 0 gets double lines with single sides.
  switch (style & 0xFF) {
    case 0:
      return {' ', ' ', ' ', ' ', ' ', ' ', ' '};
    case 1:
      return {218, 196, 191, 179, 192, 196, 217};
    case 2:
      return {201, 205, 187, 186, 200, 205, 188};
    case 3:
      return {214, 196, 183, 186, 211, 196, 189};
    default:
      return {213, 205, 184, 179, 212, 205, 190};
  }
}

/// The three lines of one box: top, middle and bottom, each w + 2 long.
struct BoxLines {
  std::string top, middle, bottom;
};

BoxLines ComposeBox(const FrameStyle& frame, int width, std::string_view title) {
  // A negative width would turn into a huge size_t, so it counts as 0 and leaves just the two
  // corners.
  const size_t w = static_cast<size_t>(std::max(width, 0));
  BoxLines lines;
  lines.top =
      std::string(1, frame.top_left) + std::string(w, frame.top) + std::string(1, frame.top_right);
  lines.middle = std::string(1, frame.side) + std::string(w, ' ') + std::string(1, frame.side);
  lines.bottom = std::string(1, frame.bottom_left) + std::string(w, frame.bottom) +
                 std::string(1, frame.bottom_right);
  // At least one frame character must remain after the bracketed title: with w = 10 a title of 7
  // fits, and one of 8 is left out altogether rather than cut.
  if (!title.empty() && title.size() + 2 < w) {
    std::string bracketed = "[";
    bracketed += title;
    bracketed += ']';
    // Replaces as many characters as it inserts, starting after the corner, so the line stays w +
    // 2 long.
    lines.top.replace(1, bracketed.size(), bracketed);
  }
  return lines;
}

struct WindowPaint {
  std::string_view title;
  FrameStyle frame;
  bool shadow;
  uint8_t window_attribute;
  uint8_t shadow_attribute;
  int page;
};

// For left 10 and right 19 the width is 10, the frame spans columns 9 to 20 and the side shadow
// takes columns 7 and 8. The bottom shadow, one row below the frame, runs from 7 to 18.
void DrawBox(Screen& screen, const WindowBox& box, const WindowPaint& paint) {
  const int width = box.right - box.left + 1;
  const BoxLines lines = ComposeBox(paint.frame, width, paint.title);
  const int frame_column = box.left - 1;
  const int shadow_column = box.left - 3;
  const std::string shadow_pair(2, ' ');
  PutText(screen, lines.top, box.top - 1, frame_column, paint.window_attribute, paint.page);
  for (int row = box.top; row <= box.bottom; ++row) {
    if (paint.shadow) {
      PutText(screen, shadow_pair, row, shadow_column, paint.shadow_attribute, paint.page);
    }
    PutText(screen, lines.middle, row, frame_column, paint.window_attribute, paint.page);
  }
  if (paint.shadow) {
    PutText(screen, shadow_pair, box.bottom + 1, shadow_column, paint.shadow_attribute, paint.page);
  }
  PutText(screen, lines.bottom, box.bottom + 1, frame_column, paint.window_attribute, paint.page);
  if (paint.shadow) {
    PutText(screen, std::string(static_cast<size_t>(std::max(width, 0)) + 2, ' '), box.bottom + 2,
            shadow_column, paint.shadow_attribute, paint.page);
  }
}

/// Moves `current` towards `target` by at most `step`, never past it.
int StepTowards(int current, int target, int step) {
  if (current > target) {
    return std::max(current - step, target);
  }
  if (current < target) {
    return std::min(current + step, target);
  }
  return current;
}

}  // namespace

uint8_t MakeAttribute(int16_t foreground, int16_t background) {
  const int fg = foreground & 0xFF;
  const int bg = background & 0xFF;
  // Bit 4 of the foreground moves to bit 7 of the attribute, and the background keeps three bits:
  // foreground 30 on background 1 gives 16 + 14 + 128 = 158.
  return static_cast<uint8_t>((bg & 7) * 16 + (fg & 15) + ((fg & 16) ? 128 : 0));
}

void PutText(Screen& screen, std::string_view text, int row, int column, uint8_t attribute,
             int page) {
  // Cells are addressed by their offset in the page, as in video memory, so
  // a text past column 80 continues on the next row.
  const int start = (row - 1) * Screen::kColumns + (column - 1);
  for (size_t i = 0; i < text.size(); ++i) {
    // Column 0 of row 5 gives offset 319, which is column 80 of row 4.
    const int offset = start + static_cast<int>(i);
    if (offset < 0 || offset >= Screen::kRows * Screen::kColumns) {
      // Skips the cell instead of stopping, so a text that begins before the page still shows its
      // later part.
      continue;
    }
    screen.At(page, offset / Screen::kColumns + 1, offset % Screen::kColumns + 1) =
        Cell{static_cast<uint8_t>(text[i]), attribute};
  }
}

int DrawWindow(Screen& screen, int left, int top, int right, int bottom, std::string_view title,
               int16_t style, int16_t options, int16_t foreground, int16_t background, int page,
               const WindowObserver& on_box) {
  // The shadow depends on the size of `options`, not on a single bit. Its attribute has background
  // 0, so the blanks drawn with it appear black.
  const WindowPaint paint{title,
                          FrameStyleOf(style),
                          options > kWindowShadowAbove,
                          MakeAttribute(foreground, background),
                          static_cast<uint8_t>(foreground & 15),
                          page};
  const WindowBox target{left, top, right, bottom};
  auto draw = [&](const WindowBox& box) {
    DrawBox(screen, box, paint);
    if (on_box) {
      on_box(box);
    }
  };
  if (!(options & kWindowExplode)) {
    draw(target);
    return 1;
  }
  const int half_width = (right - left) / 2;
  const int half_height = (bottom - top) / 2;
  // Starts at the centre. Columns 10 to 20 and rows 5 to 9 start at column 15, row 7, then grow to
  // 12-18 by 6-8 and to the full box: two draws.
  WindowBox box{left + half_width, top + half_height, right - half_width, bottom - half_height};
  int draws = 0;
  while (true) {
    box.left = StepTowards(box.left, left, 3);
    box.right = StepTowards(box.right, right, 3);
    box.top = StepTowards(box.top, top, 1);
    box.bottom = StepTowards(box.bottom, bottom, 1);
    draw(box);
    ++draws;
    // StepTowards stops each side exactly at its target, so equality is reached even when the
    // sides arrive at different times.
    if (box == target) {
      return draws;
    }
  }
}

// From column 1 it goes back to the last column of the row above; at the top left corner it stays
// and blanks that cell.
ScreenPosition EraseLeft(Screen& screen) {
  int row = screen.cursor_row();
  int column = screen.cursor_column();
  if (column > 1) {
    --column;
  } else if (row > 1) {
    --row;
    column = Screen::kColumns;
  }
  screen.SetCursor(row, column);
  screen.Teletype(' ');
  // Reports the cell that was blanked, not the cursor as Teletype leaves it.
  return {row, column};
}

}  // namespace tornelle
