#include "platform/model/screen_fit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/testing/screen_cells.h"

namespace tornelle {
namespace {

using ::testing::ElementsAreArray;

std::vector<int> Span(int first, int last) {
  std::vector<int> rows;
  for (int row = first; row <= last; ++row) {
    rows.push_back(row);
  }
  return rows;
}

std::vector<int> Join(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The status screen: the framed title in rows 1-4, the text area 5-23 with
// the cursor at `cursor_row`, the status lines 24-25 ending at column 78.
Screen StatusScreen(int cursor_row = 23, bool status_lines = true) {
  Screen screen;
  WriteFrame(screen, 2, 2, 78, 3, 0x1E);
  WriteCells(screen, " Tornelle; 1.15R ", 2, 2, 0x1F);
  WriteCells(screen, " RemoteAccess Version ", 3, 2, 0x1F);
  screen.SetTextArea(5, 23);
  if (status_lines) {
    WriteCells(screen, " John Smith  Springfield" + std::string(39, ' ') + "Upd: S T F P L ", 24, 1,
               0x1F);
    WriteCells(screen, " <F1>Chat <F2>DOS      Baud: 2400" + std::string(45, ' '), 25, 1, 0x1F);
  }
  screen.SetCursor(cursor_row, 1);
  return screen;
}

TEST(ScreenFitTest, StatusScreenGivesUpFrameThenTitleThenTextButNeverTheStatusLines) {
  struct Case {
    int columns, lines, cursor_row;
    bool notice;
    std::vector<int> rows;
  };
  const std::vector<Case> cases = {
      {80, 25, 23, false, Span(1, 25)},
      {132, 50, 23, false, Span(1, 25)},               // the top left, as it is
      {80, 24, 23, false, Span(2, 25)},                // the frame's top
      {80, 23, 23, false, Join({2, 3}, Span(5, 25))},  // and its bottom
      {80, 22, 23, false, Join({2}, Span(5, 25))},     // the second title line
      {80, 21, 23, false, Span(5, 25)},                // the banner
      {80, 10, 23, false, Span(16, 25)},               // the text around the cursor
      {80, 10, 7, false, Join(Span(5, 12), {24, 25})},
      {80, 3, 12, false, {12, 24, 25}},
      {80, 2, 12, true, {24}},  // the notice, and what fits below it
      {80, 1, 12, true, {}},
      {79, 24, 23, false, Span(2, 25)},
      {78, 25, 23, false, Span(1, 25)},
      {77, 25, 23, true, Span(2, 25)},
      {40, 3, 23, true, {24, 25}},
  };
  for (const Case& c : cases) {
    const ScreenFit fit = FitScreen(StatusScreen(c.cursor_row), c.lines, c.columns);
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.lines) + ", cursor row " +
                 std::to_string(c.cursor_row));
    EXPECT_EQ(fit.notice, c.notice);
    EXPECT_THAT(fit.rows, ElementsAreArray(c.rows));
    EXPECT_EQ(fit.columns, std::min(c.columns, 80));
  }
}

TEST(ScreenFitTest, BlankRowsGoFirstWhereverTheyAre) {
  // Before the status lines are drawn, their blank rows go with the frame.
  EXPECT_THAT(FitScreen(StatusScreen(23, /*status_lines=*/false), 21, 80).rows,
              ElementsAreArray(Join({2, 3}, Span(5, 23))));
  // The chat's page holds text in the text area only.
  Screen chat = StatusScreen();
  chat.SetActivePage(1);
  chat.SetVisiblePage(1);
  chat.ClearPage();
  chat.SetCursor(6, 1);
  EXPECT_THAT(FitScreen(chat, 20, 80).rows, ElementsAreArray(Join(Span(5, 23), {25})));
}

TEST(ScreenFitTest, WithoutFixedRowsTheWholePageFollowsTheCursor) {
  Screen screen;  // the text area is the whole page, as without DIRECT
  screen.SetCursor(25, 1);
  EXPECT_THAT(FitScreen(screen, 24, 80).rows, ElementsAreArray(Span(2, 25)));
  screen.SetCursor(10, 1);
  EXPECT_THAT(FitScreen(screen, 24, 80).rows, ElementsAreArray(Span(1, 24)));
  EXPECT_FALSE(FitScreen(screen, 1, 80).notice);
}

TEST(ScreenFitTest, NoticeNamesTheTerminalAndWhatTheScreenNeeds) {
  EXPECT_EQ(TooSmallNotice(StatusScreen(), 2, 80),
            "Terminal 80x2 too small, needs 78x3 (80x25 shows all)");
  EXPECT_EQ(TooSmallNotice(Screen(), 24, 60),
            "Terminal 60x24 too small, needs 78x1 (80x25 shows all)");
}

}  // namespace
}  // namespace tornelle
