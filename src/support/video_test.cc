/*
 * Checks the screen helpers on a fresh Screen, reading the cells back through RowText and At.
 * Where a test must show what was blanked or left alone, PutText first fills the area with x or
 * dots, so the window and erase tests lean on PutText working. DrawWindow is judged by its draw
 * count, the boxes its observer gets and the cells it leaves. Positions are 1-based, offsets into
 * a row's text 0-based.
 */
#include "support/video.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tornelle {
namespace {

// Takes columns `from` to `to`, both included, of page 0: columns 9 to 15 become substr(8, 7).
std::string Row(const Screen& screen, int row, int from, int to) {
  return screen.RowText(0, row).substr(from - 1, to - from + 1);
}

TEST(MakeAttributeTest, CombinesColours) {
  struct Case {
    int16_t foreground, background;
    uint8_t attribute;
  };
  // 30 on 4 is blink 0x80, background 4 as 0x40 and foreground 14 as 0x0E, together 0xCE.
  // Background 9 counts as 1; without the modulo its top bit would land in the blink bit.
  for (const Case& c : std::vector<Case>{{7, 1, 0x17},
                                         {14, 0, 0x0E},
                                         {30, 4, 0xCE},
                                         {16, 0, 0x80},
                                         {7, 9, 0x17},
                                         {0x107, 0x100, 0x07},  // only the low byte counts
                                         {0, 0, 0x00}}) {
    EXPECT_EQ(MakeAttribute(c.foreground, c.background), c.attribute)
        << c.foreground << " on " << c.background;
  }
}

TEST(PutTextTest, WritesCharactersAndAttribute) {
  Screen screen;
  PutText(screen, "Hello", 3, 10, 0x1E, 0);
  EXPECT_EQ(Row(screen, 3, 9, 15), " Hello ");
  EXPECT_EQ(screen.At(0, 3, 10).attr, 0x1E);
  EXPECT_EQ(screen.At(0, 3, 14).attr, 0x1E);
  EXPECT_EQ(screen.At(0, 3, 15).attr, 0x07);
  EXPECT_EQ(screen.cursor_row(), 1);
  EXPECT_EQ(screen.cursor_column(), 1);
}

TEST(PutTextTest, EmptyTextWritesNothing) {
  Screen screen;
  const uint64_t before = screen.version();
  PutText(screen, "", 1, 1, 0x70, 0);
  EXPECT_EQ(screen.version(), before);
  EXPECT_EQ(screen.At(0, 1, 1), Cell{});
}

TEST(PutTextTest, WrapsToNextRowWithoutClipping) {
  Screen screen;
  PutText(screen, "ABCD", 5, 79, 0x07, 0);
  EXPECT_EQ(Row(screen, 5, 79, 80), "AB");
  EXPECT_EQ(Row(screen, 6, 1, 3), "CD ");
}

TEST(PutTextTest, WritesTheGivenPageAndDropsCellsPastThePage) {
  Screen screen;
  PutText(screen, "XYZ", 25, 79, 0x07, 1);
  // Offset 78 is column 79. The same place on page 0 stays blank, and Z, past the last cell, does
  // not come round to the top of page 1.
  EXPECT_EQ(screen.RowText(1, 25).substr(78), "XY");
  EXPECT_EQ(screen.RowText(0, 25).substr(78), "  ");
  EXPECT_EQ(screen.RowText(1, 1).substr(0, 1), " ");
}

// The title window of the status screen: interior columns 2-78, rows 2-3.
TEST(DrawWindowTest, TitleWindowFrameAndInterior) {
  Screen screen;
  // The x row shows how far the window reaches: its frame ends at column 79, so only column 80
  // keeps an x.
  PutText(screen, std::string(80, 'x'), 2, 1, 0x07, 0);
  EXPECT_EQ(DrawWindow(screen, 2, 2, 78, 3, "", 1, 0, 15, 1, 0), 1);
  const uint8_t attr = 0x1F;
  EXPECT_EQ(Row(screen, 1, 1, 80), "\xDA" + std::string(77, '\xC4') + "\xBF ");
  EXPECT_EQ(Row(screen, 2, 1, 80), "\xB3" + std::string(77, ' ') + "\xB3x");
  EXPECT_EQ(Row(screen, 3, 1, 80), "\xB3" + std::string(77, ' ') + "\xB3 ");
  EXPECT_EQ(Row(screen, 4, 1, 80), "\xC0" + std::string(77, '\xC4') + "\xD9 ");
  EXPECT_EQ(Row(screen, 5, 1, 80), std::string(80, ' '));
  for (int row = 1; row <= 4; ++row) {
    for (int column = 1; column <= 79; ++column) {
      EXPECT_EQ(screen.At(0, row, column).attr, attr) << row << "," << column;
    }
    EXPECT_EQ(screen.At(0, row, 80).attr, 0x07);
  }
}

TEST(DrawWindowTest, FrameStylesUseTheirCharacters) {
  struct Case {
    int16_t style;
    std::string top, middle, bottom;
  };
  for (const Case& c : std::vector<Case>{
           {0, "    ", "    ", "    "},
           {1, "\xDA\xC4\xC4\xBF", "\xB3  \xB3", "\xC0\xC4\xC4\xD9"},
           {2, "\xC9\xCD\xCD\xBB", "\xBA  \xBA", "\xC8\xCD\xCD\xBC"},
           {3, "\xD6\xC4\xC4\xB7", "\xBA  \xBA", "\xD3\xC4\xC4\xBD"},
           {4, "\xD5\xCD\xCD\xB8", "\xB3  \xB3", "\xD4\xCD\xCD\xBE"},
           {0x101, "\xDA\xC4\xC4\xBF", "\xB3  \xB3", "\xC0\xC4\xC4\xD9"},  // low byte
       }) {
    Screen screen;
    // Rows 1-4 hold dots so that style 0, whose frame is made of blanks, still proves that it
    // writes its frame cells.
    PutText(screen, std::string(80 * 4, '.'), 1, 1, 0x07, 0);
    DrawWindow(screen, 11, 2, 12, 2, "", c.style, 0, 0, 0, 0);
    EXPECT_EQ(Row(screen, 1, 10, 13), c.top) << "style " << c.style;
    EXPECT_EQ(Row(screen, 2, 10, 13), c.middle) << "style " << c.style;
    EXPECT_EQ(Row(screen, 3, 10, 13), c.bottom) << "style " << c.style;
    EXPECT_EQ(screen.At(0, 1, 10).attr, 0x00);
  }
}

// The title and its two brackets must be shorter than the interior width, so at least one frame
// cell stays before the corner.
TEST(DrawWindowTest, TitleStartsInFirstInteriorColumnWhenItFits) {
  Screen screen;
  DrawWindow(screen, 2, 2, 11, 3, "Chat", 0, 0, 7, 0, 0);  // width 10
  EXPECT_EQ(Row(screen, 1, 1, 12), " [Chat]     ");

  Screen tight;
  DrawWindow(tight, 2, 2, 7, 3, "Chat", 2, 0, 7, 0, 0);  // 4 + 2 == width 6: not shown
  EXPECT_EQ(Row(tight, 1, 1, 8), "\xC9" + std::string(6, '\xCD') + "\xBB");
  Screen tighter;
  DrawWindow(tighter, 2, 2, 8, 3, "Chat", 2, 0, 7, 0, 0);  // 6 < 7: shown
  EXPECT_EQ(Row(tighter, 1, 1, 9), "\xC9[Chat]\xCD\xBB");
}

// Columns 2-78 have their centre at 40, and each box reaches three columns further both ways:
// 37-43, 34-46 and so on to 4-76 as the twelfth. The thirteenth would pass the edges and is cut to
// 2-78.
TEST(DrawWindowTest, ExplodeGrowsThreeColumnsPerDraw) {
  Screen screen;
  std::vector<WindowBox> boxes;
  const int draws = DrawWindow(screen, 2, 2, 78, 3, "", 1, kWindowExplode, 7, 1, 0,
                               [&](const WindowBox& box) { boxes.push_back(box); });
  EXPECT_EQ(draws, 13);
  ASSERT_EQ(boxes.size(), 13u);
  EXPECT_EQ(boxes.front(), (WindowBox{37, 2, 43, 3}));
  EXPECT_EQ(boxes[1], (WindowBox{34, 2, 46, 3}));
  EXPECT_EQ(boxes.back(), (WindowBox{2, 2, 78, 3}));
  Screen plain;
  DrawWindow(plain, 2, 2, 78, 3, "", 1, 0, 7, 1, 0);
  EXPECT_EQ(screen.TextDump(0), plain.TextDump(0));
}

// Row 8 is the centre, giving rows 7-9, 6-10 and 5-11; the three columns are complete from the
// first box.
TEST(DrawWindowTest, ExplodeGrowsRowsOneAtATime) {
  Screen screen;
  std::vector<WindowBox> boxes;
  DrawWindow(screen, 10, 5, 12, 11, "", 1, kWindowExplode, 7, 1, 0,
             [&](const WindowBox& box) { boxes.push_back(box); });
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0], (WindowBox{10, 7, 12, 9}));
  EXPECT_EQ(boxes[2], (WindowBox{10, 5, 12, 11}));
}

TEST(DrawWindowTest, OneCellExplodeIsOneDraw) {
  Screen screen;
  EXPECT_EQ(DrawWindow(screen, 5, 5, 5, 5, "", 1, kWindowExplode, 7, 0, 0), 1);
}

TEST(DrawWindowTest, ShadowFallsLeftAndBelow) {
  Screen screen;
  PutText(screen, std::string(80 * 6, '.'), 1, 1, 0x07, 0);
  // Option 2 has bit 0 clear, so the window does not grow, and lies above 1, so it casts a shadow.
  DrawWindow(screen, 6, 2, 8, 3, "", 1, 2, 0x1C, 3, 0);
  // Frame columns 5-9 rows 1-4; shadow columns 3-4 rows 2-4 and row 5 from 3.
  EXPECT_EQ(Row(screen, 1, 1, 10), "....\xDA\xC4\xC4\xC4\xBF.");
  EXPECT_EQ(Row(screen, 2, 1, 10), "..  \xB3   \xB3.");
  EXPECT_EQ(Row(screen, 4, 1, 10), "..  \xC0\xC4\xC4\xC4\xD9.");
  // The shadow row is five cells wide like the frame, but two columns further left: columns 3-7.
  EXPECT_EQ(Row(screen, 5, 1, 10), "..     ...");
  EXPECT_EQ(screen.At(0, 2, 3).attr, 0x0C);  // foreground AND 15 on black
  EXPECT_EQ(screen.At(0, 5, 7).attr, 0x0C);
  EXPECT_EQ(screen.At(0, 2, 5).attr, MakeAttribute(0x1C, 3));
}

// The blanked cell is returned, but the cursor ends one cell right of it, so a caller that wants
// to write there must move the cursor back, as ShowLocal does. From row 7, column 1 the blank
// falls on row 6, column 80 and the cursor comes round to where it was.
TEST(EraseLeftTest, BlanksCellBeforeCursor) {
  struct Case {
    int row, column;
    ScreenPosition blanked;
    ScreenPosition cursor_after;
  };
  for (const Case& c : std::vector<Case>{
           {7, 10, {7, 9}, {7, 10}}, {7, 1, {6, 80}, {7, 1}}, {1, 1, {1, 1}, {1, 2}}}) {
    Screen screen;
    PutText(screen, std::string(80 * 8, 'x'), 1, 1, 0x1F, 0);
    screen.SetCursor(c.row, c.column);
    EXPECT_EQ(EraseLeft(screen), c.blanked);
    EXPECT_EQ(screen.At(0, c.blanked.row, c.blanked.column).ch, ' ');
    EXPECT_EQ(screen.At(0, c.blanked.row, c.blanked.column).attr, 0x1F);  // teletype keeps it
    EXPECT_EQ(screen.cursor_row(), c.cursor_after.row);
    EXPECT_EQ(screen.cursor_column(), c.cursor_after.column);
  }
}

}  // namespace
}  // namespace tornelle
