/*
 * Checks that a terminal image gives back exactly the cells that differ from its last update,
 * grouped into runs, and that attributes and draw timing come out as expected. The image tests
 * share one pattern: a first Update fills the image, the screen or the row mapping is changed, and
 * a second Update must report that change alone. The expected cells rely on a fresh screen holding
 * blanks with attribute 0x07.
 */
#include "platform/model/terminal_image.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/model/draw_pacer.h"

namespace tornelle {
namespace {

// The first `count` rows of the screen, as a terminal of that many rows
// shows them.
std::vector<int> FirstRows(int count) {
  std::vector<int> rows;
  for (int row = 1; row <= count; ++row) {
    rows.push_back(row);
  }
  return rows;
}

int CellCount(const std::vector<CellRun>& runs) {
  int n = 0;
  for (const CellRun& run : runs) {
    n += static_cast<int>(run.cells.size());
  }
  return n;
}

TEST(TerminalImageTest, FirstUpdateGivesEveryCellRowByRow) {
  Screen screen;
  TerminalImage image;
  const auto runs = image.Update(screen, FirstRows(25), 80);
  ASSERT_EQ(runs.size(), 25u);
  EXPECT_EQ(runs[3].row, 4);
  EXPECT_EQ(runs[3].column, 1);
  EXPECT_EQ(runs[3].cells.size(), 80u);
  // The first call recorded all 2000 cells as shown, so with no change between the calls nothing
  // is left to give.
  EXPECT_TRUE(image.Update(screen, FirstRows(25), 80).empty());
}

TEST(TerminalImageTest, GivesOnlyChangedCellsAsRuns) {
  Screen screen;
  TerminalImage image;
  image.Update(screen, FirstRows(25), 80);
  screen.At(0, 3, 10) = Cell{'a', 0x07};
  // Columns 10 and 11 adjoin and share a run; the unchanged column 12 ends it, so column 13 starts
  // another.
  screen.At(0, 3, 11) = Cell{'b', 0x07};
  screen.At(0, 3, 13) = Cell{' ', 0x17};  // same character, other colour
  screen.At(0, 25, 80) = Cell{'z', 0x07};
  screen.At(0, 4, 1) = Cell{' ', 0x07};  // written but unchanged
  const auto runs = image.Update(screen, FirstRows(25), 80);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0], (CellRun{3, 10, {{'a', 0x07}, {'b', 0x07}}}));
  EXPECT_EQ(runs[1], (CellRun{3, 13, {{' ', 0x17}}}));
  EXPECT_EQ(runs[2], (CellRun{25, 80, {{'z', 0x07}}}));
}

TEST(TerminalImageTest, FollowsTheVisiblePage) {
  Screen screen;
  TerminalImage image;
  screen.At(1, 2, 2).ch = 'x';
  image.Update(screen, FirstRows(25), 80);
  screen.SetVisiblePage(1);
  EXPECT_EQ(image.Update(screen, FirstRows(25), 80), (std::vector<CellRun>{{2, 2, {{'x', 0x07}}}}));
  screen.SetVisiblePage(0);
  // Page 0 has a blank where the image now holds the 'x' of page 1, so going back costs one cell
  // again.
  EXPECT_EQ(CellCount(image.Update(screen, FirstRows(25), 80)), 1);
}

TEST(TerminalImageTest, SmallerAreaLeavesTheRestUnknownAndInvalidateRedrawsAll) {
  Screen screen;
  TerminalImage image;
  EXPECT_EQ(CellCount(image.Update(screen, FirstRows(19), 60)), 19 * 60);
  // The 1140 cells of the smaller area are already known and unchanged, which leaves 2000 - 1140 =
  // 860.
  EXPECT_EQ(CellCount(image.Update(screen, FirstRows(25), 80)), 25 * 80 - 19 * 60);
  image.Invalidate();
  EXPECT_EQ(CellCount(image.Update(screen, FirstRows(25), 80)), 25 * 80);
  // Update cuts 40 rows and 200 columns down to 25 and 80, all of them known by now; row numbers
  // past 25 are never read.
  EXPECT_TRUE(image.Update(screen, FirstRows(40), 200).empty());
}

TEST(TerminalImageTest, TerminalRowsShowTheRowsTheyAreGiven) {
  Screen screen;
  screen.At(0, 5, 1).ch = 'a';
  screen.At(0, 24, 1).ch = 'b';
  TerminalImage image;
  // A terminal of three rows shows screen rows 5, 24 and 25.
  const auto runs = image.Update(screen, {5, 24, 25}, 1);
  EXPECT_EQ(runs, (std::vector<CellRun>{
                      {1, 1, {{'a', 0x07}}}, {2, 1, {{'b', 0x07}}}, {3, 1, {{' ', 0x07}}}}));
  // Rows that move change only the cells whose terminal row now differs.
  EXPECT_EQ(image.Update(screen, {4, 24, 25}, 1), (std::vector<CellRun>{{1, 1, {{' ', 0x07}}}}));
}

TEST(TerminalStyleTest, PcColoursBecomeTerminalColours) {
  struct Case {
    uint8_t attribute;
    bool sixteen;
    TerminalStyle style;
  };
  // For 0x1E the high nibble 1 gives background 4. The low nibble 14 gives colour 3 with bold on 8
  // colours, or 3 + 8 = 11 without bold on 16.
  for (const Case& c : std::vector<Case>{
           {0x07, false, {7, 0, false, false}},
           {0x17, false, {7, 4, false, false}},  // grey on blue
           {0x1E, false, {3, 4, true, false}},   // yellow: bold brown
           {0x1E, true, {11, 4, false, false}},
           {0xCE, false, {3, 1, true, true}},  // blinking yellow on red
           {0x4F, true, {15, 1, false, false}},
           {0x30, false, {0, 6, false, false}},  // black on cyan
           {0x00, false, {0, 0, false, false}},
       }) {
    EXPECT_EQ(StyleOfAttribute(c.attribute, c.sixteen), c.style)
        << std::hex << int{c.attribute} << " sixteen " << c.sixteen;
  }
}

TEST(DrawPacerTest, DrawsAtMostOncePerInterval) {
  using std::chrono::milliseconds;
  DrawPacer pacer(milliseconds(20));
  EXPECT_TRUE(pacer.Due(milliseconds(0)));
  // The interval runs from the time given to Drawn, not from the last Due: 5 + 20 = 25, so 24 is
  // still too early.
  pacer.Drawn(milliseconds(5));
  EXPECT_FALSE(pacer.Due(milliseconds(5)));
  EXPECT_FALSE(pacer.Due(milliseconds(24)));
  EXPECT_TRUE(pacer.Due(milliseconds(25)));
}

}  // namespace
}  // namespace tornelle
