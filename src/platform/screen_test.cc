/*
 * Checks both ways of writing to a Screen, the limits of scrolling and positions off the page,
 * reading the results back as text and cursor positions.
 */
#include "platform/screen.h"

#include <gtest/gtest.h>

namespace tornelle {
namespace {

TEST(ScreenTest, ConsoleStartsARowForEachOfCrAndLf) {
  Screen screen;
  screen.SetTextArea(5, 23);
  screen.SetCursor(5, 1);
  for (char c : std::string("ab\r\ncd")) screen.ConsoleWrite(c);
  EXPECT_EQ(screen.RowText(0, 5).substr(0, 2), "ab");
  // CR moves from row 5 to 6 and LF from 6 to 7, so "cd" lands two rows down.
  EXPECT_EQ(screen.RowText(0, 7).substr(0, 2), "cd");
  EXPECT_EQ(screen.cursor_row(), 7);
  EXPECT_EQ(screen.cursor_column(), 3);
}

TEST(ScreenTest, ConsoleScrollsOnlyTheTextArea) {
  Screen screen;
  screen.At(0, 1, 1).ch = 'T';
  screen.At(0, 24, 1).ch = 'S';
  screen.SetTextArea(5, 23);
  screen.SetCursor(23, 1);
  screen.ConsoleWrite('x');
  // On the area's last row a new line scrolls, which carries the 'x' from row 23 to 22.
  screen.ConsoleWrite('\n');
  EXPECT_EQ(screen.RowText(0, 22)[0], 'x');
  EXPECT_EQ(screen.cursor_row(), 23);
  EXPECT_EQ(screen.At(0, 1, 1).ch, 'T');
  EXPECT_EQ(screen.At(0, 24, 1).ch, 'S');
}

TEST(ScreenTest, TeletypeFollowsTheBiosRules) {
  Screen screen;
  // After "abc" the cursor is on column 4; two backspaces bring it to 2, so X replaces b and c
  // survives.
  for (char c : std::string("abc\b\bX\a\r\nd")) screen.Teletype(c);
  EXPECT_EQ(screen.RowText(0, 1).substr(0, 3), "aXc");
  EXPECT_EQ(screen.RowText(0, 2).substr(0, 1), "d");
  screen.SetCursor(25, 80);
  screen.Teletype('z');
  EXPECT_EQ(screen.RowText(0, 24)[79], 'z');  // the page scrolled up one row
  EXPECT_EQ(screen.cursor_row(), 25);
  EXPECT_EQ(screen.cursor_column(), 1);
}

TEST(ScreenTest, WritesOutsideThePageChangeNothing) {
  Screen screen;
  std::string before = screen.TextDump(0);
  screen.At(0, 26, 1).ch = 'x';
  screen.At(0, 1, 81).ch = 'x';
  screen.At(2, 1, 1).ch = 'x';
  EXPECT_EQ(screen.TextDump(0), before);
}

}  // namespace
}  // namespace tornelle
