/*
 * Keeps pages of character cells in memory, each with its own cursor, and writes to the active
 * page under two sets of rules. ConsoleWrite scrolls within the text area and stores the current
 * attribute with each character; Teletype uses the whole page and leaves a written cell's
 * attribute alone. Pages count from 0, rows and columns from 1.
 */
#include "platform/screen.h"

#include <algorithm>

namespace tornelle {
namespace {

constexpr uint8_t kBell = 7;
constexpr uint8_t kTab = 9;
constexpr int kTabWidth = 8;

}  // namespace

Screen::Screen() = default;

// A position off the page yields a scratch cell, blanked on each such call, so a stray write never
// reaches the pages. A valid one counts as a change even if the caller only reads.
Cell& Screen::At(int page, int row, int column) {
  if (page < 0 || page >= kPages || row < 1 || row > kRows || column < 1 || column > kColumns) {
    scratch_ = Cell{};
    return scratch_;
  }
  Touch();
  return pages_[page][(row - 1) * kColumns + (column - 1)];
}

const Cell& Screen::At(int page, int row, int column) const {
  static const Cell kBlank{};
  if (page < 0 || page >= kPages || row < 1 || row > kRows || column < 1 || column > kColumns) {
    return kBlank;
  }
  return pages_[page][(row - 1) * kColumns + (column - 1)];
}

void Screen::SetActivePage(int page) {
  active_page_ = std::clamp(page, 0, kPages - 1);
  Touch();
}

void Screen::SetVisiblePage(int page) {
  visible_page_ = std::clamp(page, 0, kPages - 1);
  Touch();
}

void Screen::SetCursor(int row, int column) {
  cursor_[active_page_] = {std::clamp(row, 1, kRows), std::clamp(column, 1, kColumns)};
  Touch();
}

void Screen::SetCursorVisible(bool visible) {
  cursor_visible_ = visible;
  Touch();
}

void Screen::SetTextArea(int top, int bottom) {
  top = std::clamp(top, 1, kRows);
  // The lower bound is the clamped top, so the area keeps at least one row: 20 to 10 becomes 20 to
  // 20.
  bottom = std::clamp(bottom, top, kRows);
  text_top_ = top;
  text_bottom_ = bottom;
  Cursor& c = cursor_[active_page_];
  if (c.row < top || c.row > bottom) c = {top, 1};
  Touch();
}

void Screen::ClearPage() {
  pages_[active_page_].fill(Cell{' ', text_attribute_});
  cursor_[active_page_] = {1, 1};
  Touch();
}

void Screen::ClearTextArea() {
  for (int row = text_top_; row <= text_bottom_; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      At(active_page_, row, column) = Cell{' ', text_attribute_};
    }
  }
  cursor_[active_page_] = {text_top_, 1};
  Touch();
}

void Screen::ScrollUp(int top, int bottom) {
  auto& page = pages_[active_page_];
  // With 80 columns, top 5 and bottom 23, cells 400 to 1839 (rows 6 to 23) move to 320. The ranges
  // overlap, but a forward copy is right because the target starts first.
  std::copy(page.begin() + top * kColumns, page.begin() + bottom * kColumns,
            page.begin() + (top - 1) * kColumns);
  std::fill(page.begin() + (bottom - 1) * kColumns, page.begin() + bottom * kColumns,
            Cell{' ', text_attribute_});
  Touch();
}

void Screen::ConsoleNewRow() {
  Cursor& c = cursor_[active_page_];
  c.column = 1;
  if (c.row < text_bottom_) {
    ++c.row;
  } else {
    // Also a cursor left below the text area comes back into it.
    ScrollUp(text_top_, text_bottom_);
    c.row = text_bottom_;
  }
  Touch();
}

void Screen::ConsoleWrite(uint8_t ch) {
  if (ch == '\r' || ch == '\n') {
    ConsoleNewRow();
    return;
  }
  if (ch == kBell) return;
  Cursor& c = cursor_[active_page_];
  if (ch == kTab) {
    // Column 1 goes to 9 and column 10 to 17; a stop past the right edge is held at the last
    // column. The cells passed over keep their contents.
    c.column = std::min(kColumns, (c.column - 1) / kTabWidth * kTabWidth + kTabWidth + 1);
    Touch();
    return;
  }
  At(active_page_, c.row, c.column) = Cell{ch, text_attribute_};
  if (++c.column > kColumns) ConsoleNewRow();
}

void Screen::Teletype(uint8_t ch) {
  Cursor& c = cursor_[active_page_];
  auto line_feed = [&] {
    if (c.row < kRows) {
      ++c.row;
    } else {
      ScrollUp(1, kRows);
    }
  };
  switch (ch) {
    case '\r':
      c.column = 1;
      break;
    case '\n':
      line_feed();
      break;
    case 8:
      // Backspace only moves the cursor; the character under it stays until overwritten.
      if (c.column > 1) --c.column;
      break;
    case 7:
      break;
    default:
      At(active_page_, c.row, c.column).ch = ch;
      if (++c.column > kColumns) {
        c.column = 1;
        line_feed();
      }
  }
  Touch();
}

std::string Screen::RowText(int page, int row) const {
  std::string text;
  text.reserve(kColumns);
  for (int column = 1; column <= kColumns; ++column)
    text += static_cast<char>(At(page, row, column).ch);
  return text;
}

std::string Screen::TextDump(int page) const {
  std::string dump;
  for (int row = 1; row <= kRows; ++row) dump += RowText(page, row) + '\n';
  return dump;
}

}  // namespace tornelle
