#include "console/hot_keys.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "console/status_screen.h"
#include "terminal/dialogue.h"
#include "testing/test_run.h"

namespace tornelle {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;

class HotKeysTest : public ::testing::Test, protected TestRun {
 protected:
  void SetUp() override {
    run.Config.SYSOPNAME = "Joe Sysop";
    run.Config.DISPLAY = "DIRECT";
    run.status.DrawTitle();
    Open();
    ArmHotKeys();
  }
};

TEST_F(HotKeysTest, ChatDuringPasswordEntryRunsOnPageOneAndGivesTheLineBack) {
  run.Config.USERTIMEOUT = 60;
  fake.port.ArriveAt(Seconds(1), "ab");
  fake.keyboard.PressAt(Seconds(2), kF1);
  run.screen.image().SetCursorVisible(false);
  bool chat_on_page_one = false;
  fake.clock.At(Seconds(3), [&] {
    chat_on_page_one = run.screen.image().visible_page() == 1 && !run.dialogue.LocalMasked() &&
                       run.screen.image().cursor_visible();
    fake.port.Arrive("hi\r");
  });
  fake.keyboard.TypeAt(Seconds(4), "\x1b");
  // The chat took most of the time limit; the line input gets it afresh.
  fake.port.ArriveAt(Seconds(62), "c\r");

  EXPECT_EQ(run.dialogue.ReadLine(Echo::kMasked), "ABC\r");

  EXPECT_TRUE(chat_on_page_one);
  EXPECT_EQ(run.screen.image().visible_page(), 0);
  EXPECT_THAT(fake.display.stream, EndsWith("**"));
  const std::string& sent = fake.port.sent();
  EXPECT_THAT(sent, HasSubstr("**\r\nHere's Joe Sysop\r\nhi\r\x1b"));
  EXPECT_THAT(sent,
              HasSubstr("\f\r\n\r\nReturning you to Tornelle - Hit <ENTER> to continue!\r\n"));
  EXPECT_EQ(sent.substr(sent.size() - 2), "**");  // masked again after the chat
  EXPECT_THAT(run.screen.image().TextDump(1), HasSubstr("Press <ESC> to exit chat mode!"));
}

TEST_F(HotKeysTest, CallerEndsTheChatWithEscapeAndCarrierLossEndsTheRun) {
  fake.keyboard.Press(kF1);
  fake.port.ArriveAt(Seconds(1), "\x1b");
  run.waiter.BetweenSteps();
  EXPECT_EQ(run.screen.image().visible_page(), 0);

  fake.keyboard.Press(kF1);
  fake.port.SetCarrierAt(Seconds(5), false);
  EXPECT_EQ(EndingOf(run, [&] { run.waiter.BetweenSteps(); }), kExitCarrierLost);
  EXPECT_THAT(Log(), HasSubstr(" - LOST CARRIER  - JOHN DOE"));
}

TEST_F(HotKeysTest, ChatKeepsEveryKeyTheOperatorTypesInItsOrder) {
  fake.keyboard.Press(kF1);
  fake.keyboard.TypeAt(Seconds(1), "abcdef\r");  // typed fast, or pasted
  fake.keyboard.TypeAt(Seconds(2), "\x1b");
  run.waiter.BetweenSteps();
  EXPECT_THAT(fake.port.sent(), HasSubstr("Here's Joe Sysop\r\nabcdef\r\x1b"));
  EXPECT_THAT(run.screen.image().TextDump(1), HasSubstr("abcdef"));
}

TEST_F(HotKeysTest, ChatShowsTheCallersControlCodesAsGlyphsAndSendsThemOn) {
  fake.keyboard.Press(kF1);
  // 8-bit CSI and OSC, a bell, a line feed, then ESC, which ends the chat.
  fake.port.ArriveAt(Seconds(1), "\2332J\2350;X\a\nhi\b\r\x1b");
  run.waiter.BetweenSteps();
  EXPECT_THAT(fake.port.sent(), HasSubstr("Here's Joe Sysop\r\n\2332J\2350;X\a\nhi\b\r\x1b"));
  EXPECT_THAT(fake.display.utf8,
              HasSubstr("Here's Joe Sysop\r\n¢2J¥0;X•◙hi\b\r\n←\f\r\n\r\nReturning you"));
}

TEST_F(HotKeysTest, LocalModeChatIsOnlyARemark) {
  MakeLocal();
  fake.keyboard.Press(kF1);
  MonoTime start = fake.clock.Now();
  run.waiter.BetweenSteps();
  EXPECT_EQ(fake.clock.Now() - start, Seconds(1));
  EXPECT_THAT(fake.display.stream, HasSubstr("\r\nTalking to yourself again??\r\n"));
  EXPECT_EQ(fake.port.sent(), "");
  EXPECT_EQ(run.screen.image().visible_page(), 0);
}

TEST_F(HotKeysTest, NothingIsServedBeforeTheKeysAreArmed) {
  TestRun unarmed;
  unarmed.Open();
  unarmed.fake.keyboard.Press(kF1);
  unarmed.run.waiter.BetweenSteps();
  EXPECT_EQ(unarmed.fake.keyboard.waiting(), 1u);  // an ordinary key for the next reader
}

TEST_F(HotKeysTest, ShellRunsWithTheTerminalHandedOverAndMaskingSuspended) {
  fake.system.environment = {"SHELL=/bin/bash"};
  run.hot_keys.FindCommandInterpreter();
  bool masked_in_shell = true;
  fake.system.during_shell = [&] {
    masked_in_shell = run.dialogue.LocalMasked();
    fake.keyboard.Press(Key{'x', 0});  // typed in the shell, not taken there
  };
  // F2 during password entry; the password goes on afterwards.
  fake.keyboard.PressAt(Seconds(1), kF2);
  bool masked_after = false;
  fake.clock.At(Seconds(5), [&] { masked_after = run.dialogue.LocalMasked(); });
  fake.port.ArriveAt(Seconds(6), "\r");
  run.dialogue.ReadLine(Echo::kMasked);
  EXPECT_THAT(fake.system.shells, ElementsAre("/bin/bash"));
  EXPECT_FALSE(masked_in_shell);
  EXPECT_TRUE(masked_after);
  EXPECT_EQ(fake.display.suspends, 1);
  EXPECT_EQ(fake.display.resumes, 1);
  EXPECT_EQ(fake.keyboard.waiting(), 0u);
  EXPECT_EQ(run.screen.image().visible_page(), 0);
  EXPECT_THAT(run.screen.image().TextDump(1),
              HasSubstr("Type  EXIT\x11\xBE  to return to Tornelle!"));
  // Also on the terminal handed over, above the shell's first prompt.
  EXPECT_THAT(fake.display.stream, HasSubstr("Type  EXIT\x11\xBE  to return to Tornelle!"));
}

TEST_F(HotKeysTest, AShellThatCannotStartSaysWhyAndReturns) {
  fake.system.environment = {"SHELL=/no/such/shell"};
  run.hot_keys.FindCommandInterpreter();
  fake.system.refuse = "No such file or directory";
  fake.keyboard.Press(kF2);
  run.waiter.BetweenSteps();
  EXPECT_THAT(run.screen.image().TextDump(1), HasSubstr("Could not start /no/such/shell"));
  EXPECT_THAT(fake.display.stream,
              HasSubstr("Could not start /no/such/shell: No such file or directory\r\n"));
  EXPECT_EQ(run.screen.image().visible_page(), 0);
}

// In DIRECT mode the door's text goes on where it was before the chat or
// the shell, in the text area, with the cursor shown.
TEST_F(HotKeysTest, TheCursorIsWhereItWasAfterAChatOrAShell) {
  run.hot_keys.FindCommandInterpreter();
  run.dialogue.ShowLocal("\r\nSelect a number: ");
  const int row = run.screen.image().cursor_row();
  const int column = run.screen.image().cursor_column();
  for (Key key : {kF1, kF2}) {
    SCOPED_TRACE(key == kF1 ? "chat" : "shell");
    fake.keyboard.Press(key);
    fake.port.ArriveAt(fake.clock.Now() + Seconds(1), "\x1b");
    run.waiter.BetweenSteps();
    EXPECT_EQ(run.screen.image().visible_page(), 0);
    EXPECT_EQ(run.screen.image().cursor_row(), row);
    EXPECT_EQ(run.screen.image().cursor_column(), column);
    EXPECT_TRUE(run.screen.image().cursor_visible());
  }
}

struct InterpreterCase {
  std::vector<std::string> environment;
  std::string expected;
};

class FindCommandInterpreterTest : public ::testing::TestWithParam<InterpreterCase>,
                                   protected TestRun {};

TEST_P(FindCommandInterpreterTest, TakesComspecThenShellThenBinSh) {
  fake.system.environment = GetParam().environment;
  run.hot_keys.FindCommandInterpreter();
  EXPECT_EQ(run.hot_keys.ShellCommand(), GetParam().expected);
}

// `entry` behind `before` other environment strings.
std::vector<std::string> Behind(int before, const std::string& entry) {
  std::vector<std::string> environment(static_cast<size_t>(before), "X=1");
  environment.push_back(entry);
  return environment;
}

INSTANTIATE_TEST_SUITE_P(
    Environments, FindCommandInterpreterTest,
    ::testing::Values(InterpreterCase{{"PATH=/bin", "COMSPEC=/usr/bin/zsh", "SHELL=/bin/bash"},
                                      "/usr/bin/zsh"},
                      InterpreterCase{{"comspec = /opt/My Shell"}, "/opt/MyShell"},
                      InterpreterCase{{"SHELL=/bin/bash"}, "/bin/bash"},
                      InterpreterCase{{"PATH=/bin"}, "/bin/sh"},
                      // The first hundred strings are looked at, no more.
                      InterpreterCase{Behind(99, "SHELL=/bin/bash"), "/bin/bash"},
                      InterpreterCase{Behind(100, "SHELL=/bin/bash"), "/bin/sh"}));

}  // namespace
}  // namespace tornelle
