/*
 * Checks how Screen reacts to bytes written through its console and teletype paths, by writing
 * short strings and reading cells, rows, cursors and the version count back. Fixed examples state
 * the rules of each path, then those for pages, clearing and coordinates out of range. The bulk
 * tests at the end bring two screens into one random state, send the same text through the bulk
 * call on one and byte by byte on the other, and require equal results. They compare the two ways
 * only with each other, so the fixed examples are what pins down the right result.
 */
#include "platform/model/screen.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tornelle {
namespace {

// Sends one ConsoleWrite per byte; the bulk tests use this as the reference for ConsoleWriteText.
void Write(Screen& screen, std::string_view text) {
  for (char ch : text) {
    screen.ConsoleWrite(static_cast<uint8_t>(ch));
  }
}

// The teletype counterpart of Write, and the reference for TeletypeText.
void Type(Screen& screen, std::string_view text) {
  for (char ch : text) {
    screen.Teletype(static_cast<uint8_t>(ch));
  }
}

TEST(ScreenConsoleTest, CrAndLfEachStartANewRow) {
  Screen screen;
  // CR moves from row 1 to row 2 and LF on to row 3, so the pair leaves row 2 blank and "cd" lands
  // in row 3.
  Write(screen, "ab\r\ncd");
  EXPECT_EQ(screen.RowText(0, 1).substr(0, 2), "ab");
  EXPECT_EQ(screen.RowText(0, 2), std::string(80, ' '));
  EXPECT_EQ(screen.RowText(0, 3).substr(0, 2), "cd");
  EXPECT_EQ(screen.cursor_row(), 3);
  EXPECT_EQ(screen.cursor_column(), 3);
}

TEST(ScreenConsoleTest, WritesInTextAttributeAndWrapsAtColumn80) {
  Screen screen;
  screen.SetTextAttribute(0x1E);
  // Starting in the last column makes "x" fill the row, so "y" has to open the next one.
  screen.SetCursor(1, 80);
  Write(screen, "xy");
  EXPECT_EQ(screen.At(0, 1, 80), (Cell{'x', 0x1E}));
  EXPECT_EQ(screen.At(0, 2, 1), (Cell{'y', 0x1E}));
}

TEST(ScreenConsoleTest, ScrollsOnlyTheTextArea) {
  Screen screen;
  screen.At(0, 4, 1).ch = 'T';
  screen.At(0, 24, 1).ch = 'S';
  screen.SetTextArea(5, 23);
  // SetTextArea itself moves the cursor to the area's top; the loop below relies on starting in
  // row 5.
  EXPECT_EQ(screen.cursor_row(), 5);
  // From row 5, 18 newlines reach row 23 and the 19th must scroll. The last letter, "s", is
  // written in row 23 and so ends in row 22.
  for (int i = 0; i < 19; ++i) {
    Write(screen, std::string(1, static_cast<char>('a' + i)) + "\n");
  }
  // 19 lines in 19 rows: the last newline scrolled "a" out.
  EXPECT_EQ(screen.RowText(0, 5)[0], 'b');
  EXPECT_EQ(screen.RowText(0, 22)[0], 's');
  EXPECT_EQ(screen.RowText(0, 23)[0], ' ');
  EXPECT_EQ(screen.At(0, 4, 1).ch, 'T');
  EXPECT_EQ(screen.At(0, 24, 1).ch, 'S');
  EXPECT_EQ(screen.cursor_row(), 23);
}

TEST(ScreenConsoleTest, CursorBelowTextAreaComesBackIntoIt) {
  Screen screen;
  screen.SetTextArea(5, 23);
  // SetCursor may leave the text area. A newline from row 24 must bring the cursor back to row 23,
  // not go on to row 25, and must leave row 24 as it was.
  screen.SetCursor(24, 10);
  screen.At(0, 24, 1).ch = 'S';
  Write(screen, "\n");
  EXPECT_EQ(screen.cursor_row(), 23);
  EXPECT_EQ(screen.At(0, 24, 1).ch, 'S');
}

TEST(ScreenConsoleTest, BellIsSilentAndTabMovesToNextStop) {
  Screen screen;
  Write(screen, "a\a\tb");
  // "a" leaves the cursor at column 2, the bell does not move it, and the tab takes it to column
  // 9, so seven blanks separate the letters.
  EXPECT_EQ(screen.RowText(0, 1).substr(0, 10), "a       b ");
  screen.SetCursor(2, 9);
  Write(screen, "\t");
  EXPECT_EQ(screen.cursor_column(), 17);
  // The next stop after column 78 would be 81, so the tab ends at column 80 and does not wrap.
  screen.SetCursor(2, 78);
  Write(screen, "\t");
  EXPECT_EQ(screen.cursor_column(), 80);
  // Other control codes show as their glyphs.
  Write(screen, "\x1b");
  EXPECT_EQ(screen.At(0, 2, 80).ch, 0x1b);
}

TEST(ScreenConsoleTest, TabGoesToTheNextStopAlsoFromTheColumnJustBeforeIt) {
  // Pairs of start and expected column. Stops lie at 1, 9, 17 and so on to 73: column 8 moves one
  // cell to 9, while column 9, already on a stop, moves on to 17. From 73 on, the tab ends at
  // column 80.
  const std::pair<int, int> moves[] = {{1, 9},   {2, 9},   {7, 9},   {8, 9},   {9, 17}, {15, 17},
                                       {16, 17}, {72, 73}, {73, 80}, {79, 80}, {80, 80}};
  for (auto [from, to] : moves) {
    Screen screen;
    screen.SetCursor(3, from);
    // The mark sits in the target cell, so a tab that wrote a blank there would be noticed.
    screen.At(0, 3, to).ch = '#';
    const uint64_t before = screen.version();
    Write(screen, "\t");
    EXPECT_EQ(screen.cursor_row(), 3) << from;
    EXPECT_EQ(screen.cursor_column(), to) << from;
    EXPECT_EQ(screen.At(0, 3, to).ch, '#') << "a tab writes no blanks";
    EXPECT_GT(screen.version(), before) << "the cursor moved: a renderer must draw it";
  }
}

// Every code below 32 that a way of writing does not act on shows as its
// glyph and moves the cursor on, the top of the range (0x1F) included.
TEST(ScreenTest, ControlCodesEachWayDoesNotActOnShowAsGlyphs) {
  for (int code = 0; code < 32; ++code) {
    // The two ways differ in codes 8 and 9: the console acts on tab and shows backspace as a
    // glyph, the teletype does the reverse.
    const bool console_acts = code == '\r' || code == '\n' || code == 7 || code == 9;
    const bool teletype_acts = code == '\r' || code == '\n' || code == 7 || code == 8;
    Screen console, teletype;
    console.SetCursor(2, 10);
    teletype.SetCursor(2, 10);
    console.ConsoleWrite(static_cast<uint8_t>(code));
    teletype.Teletype(static_cast<uint8_t>(code));
    if (!console_acts) {
      EXPECT_EQ(console.At(0, 2, 10).ch, code) << code;
      EXPECT_EQ(console.cursor_column(), 11) << code;
    }
    if (!teletype_acts) {
      EXPECT_EQ(teletype.At(0, 2, 10).ch, code) << code;
      EXPECT_EQ(teletype.cursor_column(), 11) << code;
    }
    // Here `bulk` only selects the bulk function to try; the text goes to a fresh screen. With the
    // code between plain characters, the five bytes must show unbroken from column 10, which is
    // index 9 of the row's text.
    for (Screen* bulk : {&console, &teletype}) {
      Screen again;
      again.SetCursor(2, 10);
      const std::string text = "ab" + std::string(1, static_cast<char>(code)) + "cd";
      if (bulk == &console) {
        again.ConsoleWriteText(text);
      } else {
        again.TeletypeText(text);
      }
      const bool acts = bulk == &console ? console_acts : teletype_acts;
      if (!acts) {
        EXPECT_EQ(again.RowText(0, 2).substr(9, 5), text) << code;
      }
    }
  }
}

TEST(ScreenTeletypeTest, BiosRules) {
  Screen screen;
  screen.At(0, 1, 1).attr = 0x4F;
  // Two backspaces go from column 4 to 2 without erasing, so X replaces only "b". CR returns to
  // column 1 for Y, and LF keeps column 2, which puts Z in the second cell of row 2.
  Type(screen, "abc\b\bX\a\rY\nZ");
  EXPECT_EQ(screen.RowText(0, 1).substr(0, 3), "YXc");
  EXPECT_EQ(screen.At(0, 1, 1).attr, 0x4F);  // teletype keeps the cell's colours
  EXPECT_EQ(screen.RowText(0, 2).substr(0, 3), " Z ");
  screen.SetCursor(3, 1);
  Type(screen, "\b");
  EXPECT_EQ(screen.cursor_column(), 1);  // backspace stops at column 1
}

TEST(ScreenTeletypeTest, ScrollsTheWholePageAtTheBottom) {
  Screen screen;
  screen.SetTextArea(5, 23);
  screen.At(0, 1, 1).ch = 'A';
  screen.At(0, 2, 1).ch = 'B';
  // Writing in the last cell scrolls at once, not at the next character: "z" is already in row 24
  // when the cursor reaches row 25, column 1. Row 1 moves too, though it lies outside the text
  // area.
  screen.SetCursor(25, 80);
  Type(screen, "z");
  EXPECT_EQ(screen.At(0, 1, 1).ch, 'B');
  EXPECT_EQ(screen.At(0, 24, 80).ch, 'z');
  EXPECT_EQ(screen.cursor_row(), 25);
  EXPECT_EQ(screen.cursor_column(), 1);
}

TEST(ScreenTest, PagesKeepTheirOwnCursorsAndCells) {
  Screen screen;
  screen.SetCursor(7, 8);
  screen.SetActivePage(1);
  EXPECT_EQ(screen.cursor_row(), 1);
  Write(screen, "p1");
  EXPECT_EQ(screen.At(0, 1, 1).ch, ' ');
  EXPECT_EQ(screen.At(1, 1, 1).ch, 'p');
  EXPECT_EQ(screen.page_cursor_row(0), 7);
  EXPECT_EQ(screen.page_cursor_column(0), 8);
  EXPECT_EQ(screen.page_cursor_column(1), 3);
  // A page number past the end is clamped to the last page, 1.
  screen.SetActivePage(5);
  EXPECT_EQ(screen.active_page(), 1);
}

TEST(ScreenTest, ClearTextAreaKeepsTheRest) {
  Screen screen;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      screen.At(0, row, column).ch = '#';
    }
  }
  screen.SetTextArea(5, 23);
  screen.SetTextAttribute(0x17);
  screen.ClearTextArea();
  EXPECT_EQ(screen.At(0, 4, 1).ch, '#');
  for (int row = 5; row <= 23; ++row) {
    for (int column : {1, 40, 79, 80}) {
      EXPECT_EQ(screen.At(0, row, column), (Cell{' ', 0x17})) << row << "," << column;
    }
  }
  EXPECT_EQ(screen.At(0, 24, 1).ch, '#');
  EXPECT_EQ(screen.cursor_row(), 5);
  // ClearPage ignores the text area: row 1, which the call above had to keep, is now blanked as
  // well.
  screen.ClearPage();
  EXPECT_EQ(screen.At(0, 1, 1), (Cell{' ', 0x17}));
  EXPECT_EQ(screen.cursor_row(), 1);
}

TEST(ScreenTest, OutOfRangeCellsAreScratch) {
  Screen screen;
  // Row 26, row 0 and page 2 each lie just outside the valid ranges.
  screen.At(0, 26, 1).ch = 'X';
  screen.At(0, 0, 5).ch = 'X';
  screen.At(2, 1, 1).ch = 'X';
  EXPECT_EQ(screen.TextDump(0).find('X'), std::string::npos);
  EXPECT_EQ(screen.TextDump(1).find('X'), std::string::npos);
  // Earlier stray writes must not show up in a later read out of range, so the scratch cell has to
  // come back blank.
  EXPECT_EQ(screen.At(0, 26, 1), Cell{});
}

// Bulk writes must leave the screen exactly as single writes do: every cell
// of both pages, both cursors and the version count.
void ExpectSameScreens(const Screen& bulk, const Screen& single, const std::string& text) {
  // An ASSERT leaves only this helper, at the first difference; the caller's loop goes on with its
  // next trial.
  for (int page = 0; page < Screen::kPages; ++page) {
    for (int row = 1; row <= Screen::kRows; ++row) {
      for (int column = 1; column <= Screen::kColumns; ++column) {
        ASSERT_EQ(bulk.At(page, row, column), single.At(page, row, column))
            << "page " << page << " row " << row << " column " << column << " text size "
            << text.size();
      }
    }
    ASSERT_EQ(bulk.page_cursor_row(page), single.page_cursor_row(page));
    ASSERT_EQ(bulk.page_cursor_column(page), single.page_cursor_column(page));
  }
  ASSERT_EQ(bulk.version(), single.version());
}

// A random text: long plain runs, every control code each way knows, high
// bytes and NUL, so rows wrap and the page or text area scrolls.
std::string RandomText(std::mt19937& random) {
  // A char array without a terminator, so `sizeof` is the number of entries and NUL can be drawn
  // like the others.
  static constexpr char kSpecial[] = {'\r', '\n',   '\a',   '\t',   '\b',
                                      '\0', '\x1b', '\x7f', '\xff', '\x80'};
  std::string text;
  const int pieces = std::uniform_int_distribution<int>(0, 40)(random);
  for (int i = 0; i < pieces; ++i) {
    if (random() % 3 == 0) {
      text += kSpecial[random() % sizeof kSpecial];
    } else {
      // A run of up to 170 characters can span more than two rows of 80.
      const int run = std::uniform_int_distribution<int>(1, 170)(random);
      for (int k = 0; k < run; ++k) {
        // Gives '!' to '~', printable characters without the blank, so a misplaced character
        // stands out from cleared cells.
        text += static_cast<char>('!' + random() % 94);
      }
    }
  }
  return text;
}

// The same random starting state for both screens.
void Prepare(std::mt19937& random, Screen& a, Screen& b) {
  // All values are drawn before the loop, so both screens receive the same ones. `bottom` is drawn
  // from `top` upwards, which allows an area of a single row but never a reversed one.
  const int top = std::uniform_int_distribution<int>(1, 25)(random);
  const int bottom = std::uniform_int_distribution<int>(top, 25)(random);
  const int page = static_cast<int>(random() % 2);
  const int row = std::uniform_int_distribution<int>(1, 25)(random);
  const int column = std::uniform_int_distribution<int>(1, 80)(random);
  const auto attr = static_cast<uint8_t>(random());
  const auto fill = static_cast<uint8_t>(random());
  for (Screen* screen : {&a, &b}) {
    screen->SetActivePage(page);
    for (int r = 1; r <= Screen::kRows; ++r) {
      // One cell per row, on the diagonal, gets its own attribute, which shows whether scrolling
      // moves attributes and whether the teletype keeps them.
      screen->At(page, r, r).attr = fill;
    }
    // Must come before SetCursor, because setting the area moves the cursor to its top.
    screen->SetTextArea(top, bottom);
    screen->SetCursor(row, column);  // may lie outside the text area
    screen->SetTextAttribute(attr);
  }
}

TEST(ScreenBulkTest, ConsoleWriteTextEqualsSingleWrites) {
  // The fixed seed repeats the same trials on every run, so a failure can be reproduced.
  std::mt19937 random(2217);
  for (int trial = 0; trial < 500; ++trial) {
    Screen bulk, single;
    Prepare(random, bulk, single);
    const std::string text = RandomText(random);
    bulk.ConsoleWriteText(text);
    Write(single, text);
    ExpectSameScreens(bulk, single, text);
  }
}

TEST(ScreenBulkTest, TeletypeTextEqualsSingleWrites) {
  std::mt19937 random(437);
  for (int trial = 0; trial < 500; ++trial) {
    Screen bulk, single;
    Prepare(random, bulk, single);
    const std::string text = RandomText(random);
    bulk.TeletypeText(text);
    Type(single, text);
    ExpectSameScreens(bulk, single, text);
  }
}

}  // namespace
}  // namespace tornelle
