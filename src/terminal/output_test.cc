#include "terminal/output.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "testing/test_run.h"

namespace tornelle {
namespace {

using ::testing::HasSubstr;

class OutputTest : public ::testing::Test, protected TestRun {
 protected:
  void SetUp() override { Open(); }

  void MakeDirect(int row, int column) {
    run.Config.DISPLAY = "DIRECT";
    run.Screen.SetTextArea(5, 23);
    run.Screen.SetCursor(row, column);
  }
  char CellAt(int row, int column) const {
    return static_cast<char>(run.Screen.At(0, row, column).ch);
  }
};

TEST_F(OutputTest, ShowLocalMasksOnlyWhileMaskEchoIsMinusOne) {
  struct Case {
    int16_t mask;
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {-1, "a", "*"},
      {-1, "ab", "**"},
      {-1, "\b", "\b"},
      {-1, "\b\b", "**"},
      {-1, "Carrier Lost... Aborting.", std::string(25, '*')},
      {-1, "", ""},
      {0, "ab\b", "ab\b"},
      {1, "secret", "secret"},
  };
  for (const Case& c : cases) {
    TestRun t;
    t.run.MaskEcho = c.mask;
    ShowLocal(t.run, c.text);
    EXPECT_EQ(t.fake.display.stream, c.shown) << c.mask << " " << c.text;
    EXPECT_EQ(t.fake.port.sent(), "");
  }
}

TEST_F(OutputTest, DirectBackspaceErasesTheCellToTheLeft) {
  MakeDirect(10, 1);
  ShowLocal(run, "ab");
  ShowLocal(run, "\b");
  EXPECT_EQ(CellAt(10, 2), ' ');
  EXPECT_EQ(CellAt(10, 1), 'a');
  EXPECT_EQ(run.Screen.cursor_column(), 2);
}

TEST_F(OutputTest, DirectBackspaceInColumnOneDoesNothing) {
  MakeDirect(10, 1);
  run.Screen.At(0, 9, 80).ch = 'q';
  ShowLocal(run, "\b");
  EXPECT_EQ(run.Screen.cursor_row(), 10);
  EXPECT_EQ(run.Screen.cursor_column(), 1);
  EXPECT_EQ(CellAt(9, 80), 'q');
}

TEST_F(OutputTest, SendBothNeverMasks) {
  run.MaskEcho = -1;
  SendBoth(run, "Password: ");
  EXPECT_EQ(fake.display.stream, "Password: ");
  EXPECT_EQ(fake.port.sent(), "Password: ");
}

TEST_F(OutputTest, DirectSendBothStepsUpOneRowBelowRowFive) {
  struct Case {
    int row;
    int after;
  };
  for (Case c : {Case{10, 9}, Case{6, 5}, Case{5, 5}, Case{1, 1}}) {
    TestRun t;
    t.run.Config.DISPLAY = "DIRECT";
    t.run.Screen.SetCursor(c.row, 7);
    SendBoth(t.run, "");
    EXPECT_EQ(t.run.Screen.cursor_row(), c.after) << c.row;
    EXPECT_EQ(t.run.Screen.cursor_column(), 7);
  }
}

TEST_F(OutputTest, DirectMessagesFollowEachOtherOneRowApart) {
  MakeDirect(5, 1);
  SendBoth(run, "\r\nfirst\r\n");
  SendBoth(run, "second\r\n");
  EXPECT_EQ(run.Screen.RowText(0, 7).substr(0, 6), "first ");
  EXPECT_EQ(run.Screen.RowText(0, 8).substr(0, 6), "second");
}

TEST_F(OutputTest, SendBothWaitsWhileTheBufferIsFull) {
  const std::string text = "Please prepare for the incoming call.\r\n";
  fake.port.SetBufferSize(4);
  fake.port.SetStalled(true);
  for (int i = 1; i <= 20; ++i) {
    fake.port.SetStalledAt(Seconds(i), i % 2 == 0);
  }
  SendBoth(run, text);
  DrainOutput(run);
  EXPECT_EQ(fake.port.sent(), text);
  EXPECT_EQ(fake.display.stream, text);
}

TEST_F(OutputTest, CarrierLostWhileTheBufferIsFullEndsMidMessage) {
  fake.port.SetBufferSize(4);
  fake.port.SetStalled(true);
  fake.port.SetCarrierAt(Seconds(3), false);
  EXPECT_EQ(EndingOf(run, [&] { SendBoth(run, "abcdefgh"); }), kExitCarrierLost);
  EXPECT_EQ(fake.display.stream.substr(0, 5), "abcde");
  EXPECT_THAT(Log(), HasSubstr("! 12-20 14:03 *TN* - LOST CARRIER  - JOHN DOE"));
}

TEST_F(OutputTest, LocalRunRetriesWithoutTestingCarrier) {
  MakeLocal();
  fake.port.SetCarrier(false);
  fake.port.SetBufferSize(2);
  fake.port.SetStalled(true);
  fake.port.SetStalledAt(Seconds(3), false);
  SendBoth(run, "abcdef");
  EXPECT_EQ(fake.port.sent(), "abcdef");
}

}  // namespace
}  // namespace tornelle
