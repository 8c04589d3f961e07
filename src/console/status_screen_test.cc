/*
 * Drives the StatusScreen inside a complete Run on a fake platform and checks what the operator
 * would see. With DIRECT the results are read from the cells, colours and cursor of the screen
 * image; without it the display stream is compared as well. The fixture fills the clock and the
 * caller's record but leaves DISPLAY alone, so a test that wants the full layout calls Direct()
 * before it draws.
 */
#include "console/status_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "call/run.h"
#include "platform/testing/fake_platform.h"
#include "terminal/dialogue.h"

namespace tornelle {
namespace {

const std::string kDashes(80, '-');

class StatusScreenTest : public ::testing::Test {
 protected:
  // The log header shows this clock as 12-25 and 14:03; name, location and rate turn up in the two
  // status lines.
  StatusScreenTest() {
    fake.clock.SetLocal({2026, 12, 25, 14, 3, 0});
    run.ExitInfo.SetString(ExitInfoRecord::kUserName, 35, "John Smith");
    run.ExitInfo.SetString(ExitInfoRecord::kLocation, 25, "Springfield");
    run.ExitInfo.SetWord(ExitInfoRecord::kBaudRate, 2400);
  }

  // An attribute is background * 16 + foreground: the text colours give 1 * 16 + 14 = 0x1E, the
  // window colours 1 * 16 + 15 = 0x1F. The tests tell text from window by these two values.
  void Direct() {
    run.Config.DISPLAY = "DIRECT";
    run.Config.WINDOWFRAME = 2;
    run.Config.WINDOWFOREGROUND = 15;
    run.Config.WINDOWBACKGROUND = 1;
    run.Config.FOREGROUND = 14;
    run.Config.BACKGROUND = 1;
  }

  // Rows and columns count from 1 and both ends are included: Row(24, 64, 67) takes 4 characters
  // from index 63.
  std::string Row(int row, int from, int to) const {
    return run.screen.image().RowText(0, row).substr(from - 1, to - from + 1);
  }

  // Has to stay above run, which is built from its platform.
  FakePlatform fake;
  tornelle::Run run{fake.platform()};
};

TEST_F(StatusScreenTest, DirectTitleWindowAndItsTwoLines) {
  Direct();
  // Row 10 lies below the title window, so only clearing the screen can remove this mark.
  run.screen.image().At(0, 10, 10).ch = 'x';
  run.status.DrawTitle();
  EXPECT_EQ(BannerLine(), " Tornelle; 1.15R ");
  EXPECT_EQ(run.log.LogHeaderText(), "%%% Tornelle 1.15R  Log File % 12-25 % 14:03 %%%");
  EXPECT_EQ(run.screen.TextAttribute(), 0x1E);
  // The frame is 79 columns wide, corner + 77 + corner, and column 80 stays blank.
  EXPECT_EQ(Row(1, 1, 80), "\xC9" + std::string(77, '\xCD') + "\xBB ");
  EXPECT_EQ(Row(2, 1, 80), "\xBA Tornelle; 1.15R " + std::string(60, ' ') + "\xBA ");
  EXPECT_EQ(Row(3, 1, 80), "\xBA RemoteAccess Version " + std::string(55, ' ') + "\xBA ");
  EXPECT_EQ(Row(4, 1, 80), "\xC8" + std::string(77, '\xCD') + "\xBC ");
  EXPECT_EQ(run.screen.image().At(0, 10, 10).ch, ' ') << "the screen was cleared first";
  // The texts take the text colours, the rest of the interior keeps the window's.
  EXPECT_EQ(run.screen.image().At(0, 2, 2).attr, 0x1E);
  // The banner's 17 characters fill columns 2-18, so column 19 is the first cell that keeps the
  // window's colours.
  EXPECT_EQ(run.screen.image().At(0, 2, 18).attr, 0x1E);
  EXPECT_EQ(run.screen.image().At(0, 2, 19).attr, 0x1F);
  EXPECT_EQ(run.screen.image().At(0, 1, 1).attr, 0x1F);
  EXPECT_EQ(run.screen.image().At(0, 1, 80).attr, 0x07);
  EXPECT_EQ(run.screen.image().text_top(), 5);
  EXPECT_EQ(run.screen.image().text_bottom(), 23);
  EXPECT_EQ(run.screen.image().cursor_row(), 5);
  EXPECT_EQ(fake.display.stream, "") << "direct writes reach the screen only";
}

TEST_F(StatusScreenTest, DirectStatusLinesAtTheBottom) {
  Direct();
  run.status.DrawTitle();
  // A position away from both status rows, to show that drawing them puts the cursor back.
  run.screen.image().SetCursor(12, 7);
  run.status.ShowStatusLines();
  const std::string first = " John Smith  Springfield   ";
  // The caller's part is padded to 63 columns and the template takes the next 15, which makes 78;
  // the last two blanks are the unwritten columns 79-80.
  EXPECT_EQ(Row(24, 1, 80), first + std::string(63 - first.size(), ' ') + "Upd: S T F P L   ");
  const std::string second = " <F1>Chat <F2>DOS      Baud: 2400  ";
  EXPECT_EQ(Row(25, 1, 80), second + std::string(63 - second.size(), ' ') + std::string(17, ' '));
  EXPECT_EQ(Row(24, 64, 67), "Upd:");
  EXPECT_EQ(run.screen.image().At(0, 24, 1).attr, 0x1E);
  EXPECT_EQ(run.screen.image().At(0, 25, 78).attr, 0x1E);
  EXPECT_EQ(run.screen.image().At(0, 25, 79).attr, 0x07) << "columns 79-80 are never written";
  EXPECT_EQ(run.screen.image().cursor_row(), 12);
  EXPECT_EQ(run.screen.image().cursor_column(), 7);
}

TEST_F(StatusScreenTest, LocalModeShowsBaudZeroAndLongNamesKeepTheTemplateInPlace) {
  run.ExitInfo.SetWord(ExitInfoRecord::kBaudRate, 0);
  // The longest name and location just fit: 1 + 35 + 2 + 25 = 63 columns. The three blanks that
  // otherwise follow have to be cut, or the template would move from index 63.
  run.ExitInfo.SetString(ExitInfoRecord::kUserName, 35, std::string(35, 'N'));
  run.ExitInfo.SetString(ExitInfoRecord::kLocation, 25, std::string(25, 'L'));
  EXPECT_EQ(run.status.SecondStatusLine().substr(22, 11), " Baud: 0   ");
  const std::string first = run.status.FirstStatusLine();
  EXPECT_EQ(first.size(), 78u);
  EXPECT_EQ(first.substr(63), "Upd: S T F P L ");
  EXPECT_EQ(run.status.SecondStatusLine().size(), 78u);
}

TEST_F(StatusScreenTest, UpdateMarksUnderTheTemplate) {
  // Each mark stands under its letter in kStatusTemplate: S at index 5, T at 7, F at 9, P at 11
  // and L at 13; SECLEVEL also sets index 1. The full 15 characters are compared, so a mark in a
  // wrong place fails too.
  struct Case {
    const char* what;
    void (*configure)(DoorConfig&);
    std::string marks;
  };
  const std::vector<Case> cases = {
      {"nothing", [](DoorConfig&) {}, std::string(15, ' ')},
      {"SECLEVEL", [](DoorConfig& c) { c.SecLevelGiven = true; }, " \xFE   \xFE         "},
      {"TIMELIMIT", [](DoorConfig& c) { c.TimeLimitGiven = true; }, "       \xFE       "},
      {"flags", [](DoorConfig& c) { c.FlagsGiven = true; }, "         \xFE     "},
      {"EDITPHONE",
       [](DoorConfig& c) {
         // Both settings are needed: the next case gives EDITPHONE alone and expects no mark. The
         // mark is the EDITPHONE value itself.
         c.EditAllowed = true;
         c.EDITPHONE = "2";
       },
       "           2   "},
      {"EDITPHONE without editing allowed", [](DoorConfig& c) { c.EDITPHONE = "2"; },
       std::string(15, ' ')},
      {"LDCALL", [](DoorConfig& c) { c.LONGDISTANCE = "LDCALL"; }, "             \xFE "},
      {"LDCALL and LDSTART",
       [](DoorConfig& c) {
         c.LONGDISTANCE = "LDCALL";
         c.LdStartGiven = true;
       },
       "             s "},
  };
  for (const Case& c : cases) {
    // A new run for each case, because configure only adds settings and those of an earlier case
    // would remain.
    FakePlatform platform;
    tornelle::Run fresh{platform.platform()};
    c.configure(fresh.Config);
    // The marks are set in here, so this has to come before they are read.
    fresh.status.ShowStatusLines();
    EXPECT_EQ(fresh.screen.UpdateMarks(), c.marks) << c.what;
    EXPECT_EQ(fresh.status.SecondStatusLine().substr(63), c.marks) << c.what;
  }
}

TEST_F(StatusScreenTest, WithoutDirectTheTitleAndStatusAreOrdinaryLines) {
  run.status.DrawTitle();
  run.status.ShowStatusLines();
  const std::string first = run.status.FirstStatusLine();
  const std::string second = run.status.SecondStatusLine();
  // No line break follows the first dashes: their 80 characters already wrap to the next row, and
  // a CR LF there would leave a blank row above the status lines.
  EXPECT_EQ(fake.display.stream, " Tornelle; 1.15R  \r\n RemoteAccess Version  \r\n" + kDashes +
                                     first + "\r\n" + second + "\r\n" + kDashes + "\r\n");
  // On the screen the dashes fill their row, so the status lines start below.
  EXPECT_EQ(Row(1, 1, 20), " Tornelle; 1.15R    ");
  EXPECT_EQ(Row(2, 1, 23), " RemoteAccess Version  ");
  EXPECT_EQ(Row(3, 1, 80), kDashes);
  EXPECT_EQ(Row(4, 1, 78), first);
  EXPECT_EQ(Row(5, 1, 78), second);
  EXPECT_EQ(Row(6, 1, 80), kDashes);
  // The last dashes wrapped to row 7 before their CR LF took the cursor on.
  EXPECT_EQ(run.screen.image().cursor_row(), 8);
}

TEST_F(StatusScreenTest, RestoreInDirectModeGoesBackToPageZeroAndTheSavedCursor) {
  Direct();
  run.status.DrawTitle();
  run.status.ShowStatusLines();
  const std::string before = run.screen.image().TextDump(0);
  run.screen.image().SetCursor(9, 14);
  run.screen.SaveCursor();
  Screen& screen = run.screen.image();
  // RestoreScreen has to undo all that is set from here on: both pages, the text area and the
  // hidden cursor.
  screen.SetActivePage(1);
  screen.SetVisiblePage(1);
  screen.SetTextArea(1, 25);
  screen.SetCursorVisible(false);
  // It comes back during a line input, which gets its time limit afresh.
  run.Config.USERTIMEOUT = 60;
  run.line.SetRemoteCaller(true);
  run.line.OpenPort(fake.ports, "port");
  // Runs at second 30, while ReadLine below is waiting, so the checks inside see the screen during
  // an open input.
  fake.clock.At(Seconds(30), [&] {
    run.status.RestoreScreen();
    EXPECT_EQ(screen.active_page(), 0);
    EXPECT_EQ(screen.visible_page(), 0);
    EXPECT_EQ(screen.text_top(), 5);
    EXPECT_EQ(screen.text_bottom(), 23);
    EXPECT_EQ(screen.cursor_row(), 9);
    EXPECT_EQ(screen.cursor_column(), 14);
    EXPECT_TRUE(screen.cursor_visible());
    EXPECT_EQ(screen.TextDump(0), before);
  });
  // Second 80 is past the first limit of 60 but within the renewed one, 30 + 60 = 90. Without the
  // restart the input would have ended before this CR came.
  fake.port.ArriveAt(Seconds(80), "\r");
  EXPECT_EQ(run.dialogue.ReadLine(), "\r");
}

TEST_F(StatusScreenTest, RestoreWithoutDirectPrintsTitleAndStatusAnew) {
  run.status.DrawTitle();
  run.status.ShowStatusLines();
  run.dialogue.ShowLocal("\r\nearlier text");
  // From here the stream holds only what RestoreScreen prints.
  fake.display.stream.clear();
  run.screen.image().SetActivePage(1);
  run.screen.image().SetVisiblePage(1);
  // A later time than at the first DrawTitle shows that the log header is composed again.
  fake.clock.SetLocal({2026, 12, 25, 15, 30, 0});
  run.status.RestoreScreen();
  EXPECT_EQ(run.screen.image().visible_page(), 0);
  EXPECT_EQ(run.log.LogHeaderText(), "%%% Tornelle 1.15R  Log File % 12-25 % 15:30 %%%");
  EXPECT_EQ(fake.display.stream.substr(0, 20), " Tornelle; 1.15R  \r\n");
  EXPECT_EQ(Row(1, 1, 17), " Tornelle; 1.15R ");
  EXPECT_EQ(run.screen.image().TextDump(0).find("earlier"), std::string::npos);
  EXPECT_EQ(Row(6, 1, 80), kDashes);
}

TEST_F(StatusScreenTest, ClearTextAreaAndPhoneFieldOnlyInDirectMode) {
  // Without DIRECT both calls must leave the screen as it is.
  run.status.ShowPhoneField("555-1234");
  run.screen.image().At(0, 10, 1).ch = 'x';
  run.status.ClearTextArea();
  EXPECT_EQ(run.screen.image().At(0, 10, 1).ch, 'x');
  EXPECT_EQ(run.screen.image().RowText(0, 25), std::string(80, ' '));

  Direct();
  run.status.DrawTitle();
  run.status.ShowStatusLines();
  // Marks every row of the text area, its edges included. The search for x below can cover the
  // whole page because neither the title nor the status lines contain that letter.
  for (int row = 5; row <= 23; ++row) {
    run.screen.image().At(0, row, 3).ch = 'x';
  }
  run.screen.image().SetCursor(20, 30);
  run.status.ClearTextArea();
  EXPECT_EQ(run.screen.image().TextDump(0).find('x'), std::string::npos);
  EXPECT_EQ(run.screen.image().cursor_row(), 5);
  EXPECT_EQ(run.screen.image().cursor_column(), 1);
  EXPECT_EQ(Row(24, 64, 67), "Upd:");

  // The field takes 7 + 8 = 15 characters, columns 36-50. It begins right behind the baud field,
  // which ends at column 22 + 13 = 35 and must survive.
  run.status.ShowPhoneField("555-1234");
  EXPECT_EQ(Row(25, 36, 50), "Phone: 555-1234");
  EXPECT_EQ(run.screen.image().At(0, 25, 36).attr, 0x1E);
  EXPECT_EQ(Row(25, 24, 35), "Baud: 2400  ");
}

}  // namespace
}  // namespace tornelle
