/*
 * Keeps pages of character cells in memory and writes text into the active one in two styles.
 * Console writing stamps the text attribute, scrolls inside the text area and starts a new row on
 * CR and on LF alike. Teletype writing changes only the character, scrolls the whole page and
 * treats CR and LF as separate moves. Both text routines send plain stretches through PutRun and
 * hand control codes to the one-byte routine, so a string ends up as it would byte by byte. Rows
 * and columns count from 1, and each page has its own cursor.
 */
#include "platform/model/screen.h"

#include <algorithm>

namespace tornelle {
namespace {

constexpr uint8_t kBell = 7;
constexpr uint8_t kTab = 9;
constexpr int kTabWidth = 8;
constexpr uint8_t kBackspace = 8;

// The codes each way of writing acts on instead of showing them, as bit
// masks over the codes below 16 (one test per byte on a plain run).
constexpr uint16_t Bit(uint8_t ch) { return static_cast<uint16_t>(1u << ch); }
constexpr uint16_t kConsoleControls = Bit('\r') | Bit('\n') | Bit(kBell) | Bit(kTab);
constexpr uint16_t kTeletypeControls = Bit('\r') | Bit('\n') | Bit(kBell) | Bit(kBackspace);
// The range test has to come first: a code of 16 or more has no bit in the mask, and a shift of 32
// or more is undefined.
bool IsControl(uint16_t controls, uint8_t ch) { return ch < 16 && (controls & Bit(ch)) != 0; }
bool IsConsoleControl(uint8_t ch) { return IsControl(kConsoleControls, ch); }
bool IsTeletypeControl(uint8_t ch) { return IsControl(kTeletypeControls, ch); }

}  // namespace

Screen::Screen() = default;

Cell& Screen::At(int page, int row, int column) {
  if (page < 0 || page >= kPages || row < 1 || row > kRows || column < 1 || column > kColumns) {
    // Reset for each bad position, so a stray write lands in a throwaway cell and is not read back
    // later.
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
  // The lower limit is the clamped top, so the area holds at least one row: top 5 with bottom 3
  // gives just row 5.
  bottom = std::clamp(bottom, top, kRows);
  text_top_ = top;
  text_bottom_ = bottom;
  Cursor& c = cursor_[active_page_];
  if (c.row < top || c.row > bottom) {
    c = {top, 1};
  }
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

// Since rows count from 1, top * kColumns is where row top + 1 begins. For rows 2 to 4, rows 3 and
// 4 move to 2 and 3, and row 4 is blanked. The forward copy is sound because the target starts
// before the source. With top equal to bottom nothing moves and the row is only blanked.
void Screen::ScrollUp(int top, int bottom) {
  auto& page = pages_[active_page_];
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
  if (ch == kBell) {
    return;
  }
  Cursor& c = cursor_[active_page_];
  if (ch == kTab) {
    // Columns 1 to 8 go to 9, and 9 to 16 go to 17. Near the right edge the cursor stops in the
    // last column instead of wrapping, and no cell is written.
    c.column = std::min(kColumns, (c.column - 1) / kTabWidth * kTabWidth + kTabWidth + 1);
    Touch();
    return;
  }
  At(active_page_, c.row, c.column) = Cell{ch, text_attribute_};
  if (++c.column > kColumns) {
    ConsoleNewRow();
  }
}

// Keeps the column. The plain move down does not call Touch, so callers must account for it
// themselves.
void Screen::TeletypeLineFeed() {
  Cursor& c = cursor_[active_page_];
  if (c.row < kRows) {
    ++c.row;
  } else {
    ScrollUp(1, kRows);
  }
}

void Screen::Teletype(uint8_t ch) {
  Cursor& c = cursor_[active_page_];
  switch (ch) {
    case '\r':
      c.column = 1;
      break;
    case '\n':
      TeletypeLineFeed();
      break;
    case kBackspace:
      // Backspace only moves the cursor; the cell keeps its character.
      if (c.column > 1) {
        --c.column;
      }
      break;
    case kBell:
      break;
    default:
      At(active_page_, c.row, c.column).ch = ch;
      if (++c.column > kColumns) {
        c.column = 1;
        TeletypeLineFeed();
      }
  }
  Touch();
}

// Writes plain bytes straight into the cells up to the first control code or the end of the row,
// and returns how many. The cursor must be on the page, as this skips the range check in At. Zero
// for a text that is not empty then means it starts with a control code. A filled row leaves the
// column at kColumns + 1, which the caller must wrap before the cursor is used again.
size_t Screen::PutRun(std::string_view text, bool console) {
  Cursor& c = cursor_[active_page_];
  const size_t room = static_cast<size_t>(kColumns - c.column + 1);
  const size_t limit = std::min(room, text.size());
  Cell* cell = &pages_[active_page_][(c.row - 1) * kColumns + (c.column - 1)];
  size_t count = 0;
  if (console) {
    for (; count < limit; ++count) {
      const auto ch = static_cast<uint8_t>(text[count]);
      if (IsConsoleControl(ch)) {
        break;
      }
      cell[count] = Cell{ch, text_attribute_};
    }
    version_ += count;  // one cell write each
  } else {
    for (; count < limit; ++count) {
      const auto ch = static_cast<uint8_t>(text[count]);
      if (IsTeletypeControl(ch)) {
        break;
      }
      cell[count].ch = ch;
    }
    version_ += 2 * count;  // a cell write and a cursor move each
  }
  c.column += static_cast<int>(count);
  return count;
}

void Screen::ConsoleWriteText(std::string_view text) {
  while (!text.empty()) {
    size_t put = PutRun(text, /*console=*/true);
    if (put == 0) {
      ConsoleWrite(static_cast<uint8_t>(text[0]));
      put = 1;
    } else if (cursor_column() > kColumns) {
      ConsoleNewRow();
    }
    text.remove_prefix(put);
  }
}

void Screen::TeletypeText(std::string_view text) {
  while (!text.empty()) {
    size_t put = PutRun(text, /*console=*/false);
    if (put == 0) {
      Teletype(static_cast<uint8_t>(text[0]));
      put = 1;
    } else if (cursor_column() > kColumns) {
      // The wrap Teletype does, without a Touch, because PutRun has already counted the cursor
      // move.
      cursor_[active_page_].column = 1;
      TeletypeLineFeed();
    }
    text.remove_prefix(put);
  }
}

std::string Screen::RowText(int page, int row) const {
  std::string text;
  text.reserve(kColumns);
  for (int column = 1; column <= kColumns; ++column) {
    text += static_cast<char>(At(page, row, column).ch);
  }
  return text;
}

std::string Screen::TextDump(int page) const {
  std::string dump;
  for (int row = 1; row <= kRows; ++row) {
    dump += RowText(page, row) + '\n';
  }
  return dump;
}

}  // namespace tornelle
