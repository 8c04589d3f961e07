// The PC text screen: two display pages of 80 x 25 cells (a code page 437
// character and an attribute), a cursor per page, the active page written to
// and the visible page shown, and the console's text area. It does no I/O:
// a Display draws it.
//
// Two ways of writing text through the cursor exist, as on the PC:
// ConsoleWrite is the program's own console (CR and LF each start a new row,
// scrolling within the text area; the bell is silent and a tab moves to the
// next multiple-of-eight tab stop; other codes show as their glyphs); Teletype is the BIOS teletype
// function (CR to column 1, LF one row down, backspace one column left, bell ignored, scrolling the
// whole page).
#ifndef TORNELLE_PLATFORM_MODEL_SCREEN_H_
#define TORNELLE_PLATFORM_MODEL_SCREEN_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tornelle {

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

class Screen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;
  static constexpr int kPages = 2;

  Screen();

  /// The cell at 1-based `row` and `column` of `page`; out-of-range
  /// coordinates give a scratch cell, so writes there change nothing.
  Cell& At(int page, int row, int column);
  const Cell& At(int page, int row, int column) const;

  int active_page() const { return active_page_; }
  int visible_page() const { return visible_page_; }
  void SetActivePage(int page);
  void SetVisiblePage(int page);

  /// Cursor of the active page, 1-based.
  int cursor_row() const { return cursor_[active_page_].row; }
  int cursor_column() const { return cursor_[active_page_].column; }
  /// Cursor of any page (a renderer shows the visible page's), 1-based.
  int page_cursor_row(int page) const { return cursor_[ClampPage(page)].row; }
  int page_cursor_column(int page) const { return cursor_[ClampPage(page)].column; }
  void SetCursor(int row, int column);
  bool cursor_visible() const { return cursor_visible_; }
  void SetCursorVisible(bool visible);

  /// The colours the console writes and clears with.
  void SetTextAttribute(uint8_t attr) { text_attribute_ = attr; }

  /// Confines the console's running text to rows `top` to `bottom`.
  void SetTextArea(int top, int bottom);
  int text_top() const { return text_top_; }
  int text_bottom() const { return text_bottom_; }

  /// Blanks the whole active page and puts its cursor at row 1, column 1.
  void ClearPage();
  /// Blanks the text area of the active page; the cursor goes to its top.
  void ClearTextArea();

  /// Writes through the program's console at the cursor of the active page.
  void ConsoleWrite(uint8_t ch);
  /// Writes through the BIOS teletype function on the active page.
  void Teletype(uint8_t ch);
  /// ConsoleWrite of every byte of `text` in turn, a row at a time for runs
  /// of plain characters; the screen and its version end as they would.
  void ConsoleWriteText(std::string_view text);
  /// Teletype of every byte of `text` in turn, a row at a time for runs of
  /// plain characters; the screen and its version end as they would.
  void TeletypeText(std::string_view text);

  /// Counts every change, so a renderer knows when to draw.
  uint64_t version() const { return version_; }

  /// The characters of one page as 25 lines of 80, trailing blanks kept,
  /// each line ended by '\n' (for tests).
  std::string TextDump(int page) const;
  /// One row of a page as its 80 characters.
  std::string RowText(int page, int row) const;

 private:
  struct Cursor {
    int row = 1;
    int column = 1;
  };
  static int ClampPage(int page) { return page < 0 ? 0 : (page >= kPages ? kPages - 1 : page); }
  void ConsoleNewRow();
  void TeletypeLineFeed();
  // Puts the leading plain characters of `text` that fit in the cursor's row
  // there (the console's in the text attribute, the teletype's keeping each
  // cell's attribute), counts the versions single writes would, and moves
  // the cursor past them, to column 81 at the row's end. Returns how many.
  size_t PutRun(std::string_view text, bool console);
  void ScrollUp(int top, int bottom);
  void Touch() { ++version_; }

  std::array<std::array<Cell, kRows * kColumns>, kPages> pages_;
  std::array<Cursor, kPages> cursor_;
  int active_page_ = 0;
  int visible_page_ = 0;
  bool cursor_visible_ = true;
  uint8_t text_attribute_ = 0x07;
  int text_top_ = 1;
  int text_bottom_ = kRows;
  Cell scratch_;
  uint64_t version_ = 0;
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_MODEL_SCREEN_H_
