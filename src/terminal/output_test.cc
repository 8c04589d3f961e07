/*
 * Checks how the dialogue's output reaches its three destinations: the screen image, the local
 * display stream and the caller's port. Small tests pin down masking, the erasing backspace, the
 * step up in DIRECT mode, quoting, and waiting on a full port. A randomized test then holds
 * SendBothLines to its contract by sending the same lines through SendBoth one at a time in a
 * second run and comparing all three destinations. Table-driven tests build a new TestRun per
 * case, so no text or cursor carries over.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "terminal/dialogue.h"
#include "testing/test_run.h"

namespace tornelle {
namespace {

using ::testing::HasSubstr;

class OutputTest : public ::testing::Test, protected TestRun {
 protected:
  void SetUp() override { Open(); }

  // Selects DIRECT mode with rows 5 to 23 as the text area, so ShowOnScreen goes through the
  // console and not the BIOS teletype.
  void MakeDirect(int row, int column) {
    run.Config.DISPLAY = "DIRECT";
    run.screen.image().SetTextArea(5, 23);
    run.screen.image().SetCursor(row, column);
  }
  // Reads the first page; rows and columns count from 1, as the cursor's do.
  char CellAt(int row, int column) const {
    return static_cast<char>(run.screen.image().At(0, row, column).ch);
  }
};

// `show` runs while a password is asked, a second in; the caller then ends
// the line with Enter, which is echoed masked.
void WhileAPasswordIsAsked(TestRun& t, const std::function<void()>& show) {
  // Ask returns only when the line is complete, so whatever is to happen during it has to be
  // scheduled beforehand.
  t.fake.clock.At(Seconds(1), show);
  t.fake.port.ArriveAt(Seconds(2), "\r");
  // The empty question sends nothing, which leaves only the output of `show` and one "*" for the
  // Enter.
  t.run.dialogue.Ask("", Echo::kMasked);
}

TEST_F(OutputTest, ShowLocalMasksOnlyWhileAPasswordIsAsked) {
  struct Case {
    Echo echo;
    std::string text;
    std::string shown;
  };
  // Only a text that is exactly one backspace keeps it while masked; two of them become "**",
  // because the exception tests for a size of 1.
  const Case cases[] = {
      {Echo::kMasked, "a", "*"},
      {Echo::kMasked, "ab", "**"},
      {Echo::kMasked, "\b", "\b"},
      {Echo::kMasked, "\b\b", "**"},
      {Echo::kMasked, "Carrier Lost... Aborting.", std::string(25, '*')},
      {Echo::kMasked, "", ""},
      {Echo::kPlain, "ab\b", "ab\b"},
  };
  for (const Case& c : cases) {
    TestRun t;
    t.Open();
    if (c.echo == Echo::kMasked) {
      WhileAPasswordIsAsked(t, [&] { t.run.dialogue.ShowLocal(c.text); });
      // The extra "*" is the masked echo of the Enter that ends the password.
      EXPECT_EQ(t.fake.display.stream, c.shown + "*") << c.text;
      EXPECT_EQ(t.fake.port.sent(), "*");
    } else {
      t.run.dialogue.ShowLocal(c.text);
      EXPECT_EQ(t.fake.display.stream, c.shown) << c.text;
      EXPECT_EQ(t.fake.port.sent(), "");
    }
  }
}

// After "ab" the cursor is in column 3. The first backspace blanks column 2 and leaves the cursor
// there, the second does the same to column 1.
TEST_F(OutputTest, DirectBackspaceErasesTheCellToTheLeft) {
  MakeDirect(10, 1);
  run.dialogue.ShowLocal("ab");
  run.dialogue.ShowLocal("\b");
  EXPECT_EQ(CellAt(10, 2), ' ');
  EXPECT_EQ(CellAt(10, 1), 'a');
  EXPECT_EQ(run.screen.image().cursor_column(), 2);
  run.dialogue.ShowLocal("\b");  // from column 2, the first cell
  EXPECT_EQ(CellAt(10, 1), ' ');
  EXPECT_EQ(run.screen.image().cursor_column(), 1);
}

// The "q" at the end of row 9 would be the victim if a backspace wrapped to the row above.
TEST_F(OutputTest, DirectBackspaceInColumnOneDoesNothing) {
  MakeDirect(10, 1);
  run.screen.image().At(0, 9, 80).ch = 'q';
  run.dialogue.ShowLocal("\b");
  EXPECT_EQ(run.screen.image().cursor_row(), 10);
  EXPECT_EQ(run.screen.image().cursor_column(), 1);
  EXPECT_EQ(CellAt(9, 80), 'q');
}

// SendBoth does not look at the masking at all, so a prompt stays readable; only the Enter that
// follows is an asterisk.
TEST_F(OutputTest, SendBothNeverMasks) {
  WhileAPasswordIsAsked(*this, [&] { run.dialogue.SendBoth("Password: "); });
  EXPECT_EQ(fake.display.stream, "Password: *");
  EXPECT_EQ(fake.port.sent(), "Password: *");
}

// An empty text leaves the step up as the only effect. It happens just for rows greater than 5:
// row 6 moves to 5, while 5 and 1 stay.
TEST_F(OutputTest, DirectSendBothStepsUpOneRowBelowRowFive) {
  struct Case {
    int row;
    int after;
  };
  for (Case c : {Case{10, 9}, Case{6, 5}, Case{5, 5}, Case{1, 1}}) {
    TestRun t;
    t.run.Config.DISPLAY = "DIRECT";
    t.run.screen.image().SetCursor(c.row, 7);
    t.run.dialogue.SendBoth("");
    EXPECT_EQ(t.run.screen.image().cursor_row(), c.after) << c.row;
    EXPECT_EQ(t.run.screen.image().cursor_column(), 7);
  }
}

// In DIRECT mode CR and LF each start a row. From row 5 they lead to 7 for "first" and on to 9;
// the next SendBoth steps up to 8, directly below.
TEST_F(OutputTest, DirectMessagesFollowEachOtherOneRowApart) {
  MakeDirect(5, 1);
  run.dialogue.SendBoth("\r\nfirst\r\n");
  run.dialogue.SendBoth("second\r\n");
  EXPECT_EQ(run.screen.image().RowText(0, 7).substr(0, 6), "first ");
  EXPECT_EQ(run.screen.image().RowText(0, 8).substr(0, 6), "second");
}

TEST_F(OutputTest, SendBothWaitsWhileTheBufferIsFull) {
  const std::string text = "Please prepare for the incoming call.\r\n";
  fake.port.SetBufferSize(4);
  fake.port.SetStalled(true);
  // The port is released at odd seconds and stalls again at even ones, so the text has to go out
  // in several stretches.
  for (int i = 1; i <= 20; ++i) {
    fake.port.SetStalledAt(Seconds(i), i % 2 == 0);
  }
  run.dialogue.SendBoth(text);
  // SendBoth may return with the last bytes still in the port's buffer; they must leave it before
  // the sent text is compared.
  run.line.DrainOutput();
  EXPECT_EQ(fake.port.sent(), text);
  EXPECT_EQ(fake.display.stream, text);
}

// The operator's stream gets the text before the port does, so its start is there although the
// port is stuck. The rest is not compared, as the ending can add its own notice.
TEST_F(OutputTest, CarrierLostWhileTheBufferIsFullEndsMidMessage) {
  fake.port.SetBufferSize(4);
  fake.port.SetStalled(true);
  fake.port.SetCarrierAt(Seconds(3), false);
  EXPECT_EQ(EndingOf(run, [&] { run.dialogue.SendBoth("abcdefgh"); }), kExitCarrierLost);
  EXPECT_EQ(fake.display.stream.substr(0, 5), "abcde");
  EXPECT_THAT(Log(), HasSubstr("! 12-20 14:03 *TN* - LOST CARRIER  - JOHN DOE"));
}

// SendBoth asks for the carrier check in every run, yet a local one must keep retrying without a
// carrier until the port moves again at second 3.
TEST_F(OutputTest, LocalRunRetriesWithoutTestingCarrier) {
  MakeLocal();
  fake.port.SetCarrier(false);
  fake.port.SetBufferSize(2);
  fake.port.SetStalled(true);
  fake.port.SetStalledAt(Seconds(3), false);
  run.dialogue.SendBoth("abcdef");
  EXPECT_EQ(fake.port.sent(), "abcdef");
}

TEST_F(OutputTest, QuotesGoToThePortAndTheScreenAsTheyAreAndToTheStreamAsGlyphs) {
  run.dialogue.SendBoth("\r\nYou entered " + Quoted{"\x1b]0;X\a\x9b"} + "\r\n");
  EXPECT_EQ(fake.port.sent(), "\r\nYou entered \x1b]0;X\a\x9b\r\n");
  EXPECT_EQ(fake.display.utf8, "\r\nYou entered ←]0;X•¢\r\n");
  // The BEL leaves no cell behind on the screen, so "X" and the 0x9b stand side by side.
  EXPECT_EQ(run.screen.image().RowText(0, 2).substr(0, 18), "You entered \x1b]0;X\x9b");
  run.dialogue.ShowLocal("Calling " + Quoted{"\x1b[2J"} + " ");
  EXPECT_THAT(fake.display.utf8, HasSubstr("Calling ←[2J "));
  // The port still holds only the first message: ShowLocal sends the caller nothing.
  EXPECT_EQ(fake.port.sent(), "\r\nYou entered \x1b]0;X\a\x9b\r\n");
}

// The quote's two bytes give two asterisks and the Enter a third. ShowLocal must test the masking
// before it splits the text into pieces, or the quote's glyphs would show.
TEST_F(OutputTest, AMaskedQuoteIsAsterisksLikeAnyText) {
  WhileAPasswordIsAsked(*this, [&] { run.dialogue.ShowLocal(Quoted{"\x1b["}); });
  EXPECT_EQ(fake.display.utf8, "***");
}

// The last case is an extended key of two characters; it needs an explicit length because it
// begins with a NUL, which shows as a blank.
TEST_F(OutputTest, TypedKeysEchoAsGlyphsButEnterAndBackspaceAct) {
  struct Case {
    std::string key;
    std::string shown;
  };
  const Case cases[] = {
      {"\r", "\r"}, {"\b", "\b"}, {"\x1b", "←"}, {"\n", "◙"},
      {"\a", "•"},  {"a", "a"},   {"\x7f", "⌂"}, {std::string("\0;", 2), " ;"},
  };
  for (const Case& c : cases) {
    TestRun t;
    t.run.dialogue.EchoKey(c.key);
    EXPECT_EQ(t.fake.display.utf8, c.shown) << c.shown;
    // The raw stream keeps the key's own bytes; only the UTF-8 rendering has glyphs.
    EXPECT_EQ(t.fake.display.stream, c.key);
  }
}

// Everything a renderer could show of the screen: both pages, cell by
// cell with its colours, and the cursors.
std::string ScreenState(const Screen& screen) {
  std::string state;
  for (int page = 0; page < Screen::kPages; ++page) {
    for (int row = 1; row <= Screen::kRows; ++row) {
      for (int column = 1; column <= Screen::kColumns; ++column) {
        const Cell& cell = screen.At(page, row, column);
        state += static_cast<char>(cell.ch);
        state += static_cast<char>(cell.attr);
      }
    }
    // Each page adds its own cursor, so a cursor moved on the page not being shown counts as a
    // difference too.
    state += "cursor " + std::to_string(screen.page_cursor_row(page)) + "," +
             std::to_string(screen.page_cursor_column(page)) + "\n";
  }
  return state;
}

// One line of a goodbye file as the door sends it: plain text up to
// `longest` long (past the row's end too, and then now and then a code the
// screen acts on), ended by CR LF; or, rarely, by a lone LF, which lets
// nothing be left out.
std::string RandomLine(std::mt19937& random, int longest, bool lone_lf_allowed) {
  static const char kCodes[] = {'\r', '\b', '\t', '\a', '\x0c', '\xb0', '\x1b'};
  std::string line;
  const int length = std::uniform_int_distribution<int>(0, longest)(random);
  for (int i = 0; i < length; ++i) {
    // Codes are mixed in only when lines may pass column 80, at a chance of 1 in 41 per character.
    if (longest > 80 && std::uniform_int_distribution<int>(0, 40)(random) == 0) {
      line += kCodes[std::uniform_int_distribution<size_t>(0, sizeof kCodes - 1)(random)];
    } else {
      // Gives "!" (33) to "~" (126). The space is left out, so written text is never mistaken for
      // a blank cell.
      line += static_cast<char>('!' + std::uniform_int_distribution<int>(0, 93)(random));
    }
  }
  const bool lone_lf = lone_lf_allowed && std::uniform_int_distribution<int>(0, 300)(random) == 0;
  return line + (lone_lf ? "\n" : "\r\n");
}

// Uses two runs from equal starting states: `each` gets one SendBoth per line as the reference,
// `block` gets everything in one SendBothLines call.
TEST(SendBothLinesTest, LeavesThePortTheStreamAndTheScreenAsSendBothOfEachLine) {
  struct Layout {
    bool direct;
    int top, bottom;
  };
  // The first three layouts let lines be left out. With a top row of 8 they are all drawn, since
  // the step up from row 8 to 7 would leave the text area.
  const Layout layouts[] = {{false, 1, 25}, {true, 5, 23}, {true, 1, 25}, {true, 8, 20}};
  // The seed is fixed so that a failing round can be repeated.
  std::mt19937 random(1729);
  for (int round = 0; round < 240; ++round) {
    const Layout layout = layouts[round % 4];
    TestRun each, block;
    for (TestRun* t : {&each, &block}) {
      t->Open();
      if (layout.direct) {
        t->run.Config.DISPLAY = "DIRECT";
      }
    }
    // The same screen before, written all over, and a cursor anywhere.
    std::mt19937 fill(round);
    const uint8_t attribute = static_cast<uint8_t>(fill());
    const int row = std::uniform_int_distribution<int>(1, 25)(fill);
    const int column = std::uniform_int_distribution<int>(1, 80)(fill);
    for (TestRun* t : {&each, &block}) {
      Screen& screen = t->run.screen.image();
      // Seeded again for each run, so that both screens are filled with identical cells.
      std::mt19937 same(round);
      for (int cell = 0; cell < 25 * 80; ++cell) {
        // Braces evaluate their items from left to right, so the character takes the first number
        // and the attribute the second. Cell 1999 lands on row 25, column 80.
        screen.At(0, cell / 80 + 1, cell % 80 + 1) =
            Cell{static_cast<uint8_t>('a' + same() % 26), static_cast<uint8_t>(same())};
      }
      screen.SetTextArea(layout.top, layout.bottom);
      screen.SetTextAttribute(attribute);
      screen.SetCursor(row, column);
    }
    std::string lines;
    std::vector<std::string> each_line;
    // About one round in four has up to 60 lines, possibly none. The others have at least 60, more
    // than the 49 that can still show from row 1 of 25 (24 rows below plus 25).
    const int count = std::uniform_int_distribution<int>(0, 3)(random) == 0
                          ? std::uniform_int_distribution<int>(0, 60)(random)
                          : std::uniform_int_distribution<int>(60, 250)(random);
    // Short lines scroll a row each, the fewest: where leaving lines out
    // is closest to showing.
    const int longest = round % 3 == 0 ? 170 : (round % 3 == 1 ? 79 : 5);
    for (int i = 0; i < count; ++i) {
      each_line.push_back(RandomLine(random, longest, /*lone_lf_allowed=*/round % 8 == 7));
      lines += each_line.back();
    }
    for (const std::string& line : each_line) {
      each.run.dialogue.SendBoth(line);
    }
    block.run.dialogue.SendBothLines(lines);
    const std::string where = "round " + std::to_string(round) + ", " + std::to_string(count) +
                              " lines from " + std::to_string(row) + "," + std::to_string(column);
    // ASSERT stops at the first round that differs, and `where` names its line count and starting
    // cursor.
    ASSERT_EQ(ScreenState(block.run.screen.image()), ScreenState(each.run.screen.image())) << where;
    ASSERT_EQ(block.fake.port.sent(), lines) << where;
    ASSERT_EQ(block.fake.display.stream, each.fake.display.stream) << where;
  }
}

TEST(SendBothLinesTest, WaitsWhileTheBufferIsFullAndEndsOnALostCarrier) {
  TestRun t;
  t.Open();
  std::string lines;
  for (int i = 0; i < 100; ++i) {
    lines += "line " + std::to_string(i) + "\r\n";
  }
  t.fake.port.SetBufferSize(64);
  t.fake.port.SetStalled(true);
  for (int i = 1; i < 100; ++i) {
    t.fake.port.SetStalledAt(Seconds(i), i % 2 == 0);
  }
  // All the lines go to the port before the screen is drawn, so this call waits through the stalls
  // itself.
  t.run.dialogue.SendBothLines(lines);
  t.run.line.DrainOutput();
  EXPECT_EQ(t.fake.port.sent(), lines);

  TestRun lost;
  lost.Open();
  lost.fake.port.SetBufferSize(64);
  lost.fake.port.SetStalled(true);
  lost.fake.port.SetCarrierAt(Seconds(3), false);
  EXPECT_EQ(EndingOf(lost.run, [&] { lost.run.dialogue.SendBothLines(lines); }), kExitCarrierLost);
  // The port stalls from the start and loses its carrier at second 3, so not one byte has left it;
  // those in its buffer do not count as sent.
  EXPECT_EQ(lost.fake.port.sent(), "");
}

}  // namespace
}  // namespace tornelle
