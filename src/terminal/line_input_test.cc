/*
 * Drives Dialogue::ReadLine with a fake clock, port, keyboard and display, and checks the answer
 * together with what each side was shown. Events are scheduled on the clock first; ReadLine then
 * waits, and they reach it while it is reading. Where the run ends inside the read, EndingOf
 * yields the exit code, and the log, the DTR changes and the port are looked at afterwards. The
 * first fixture has a remote caller; the second derives from it for a local operator, whose keys
 * take another path through ReadKeys.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "terminal/dialogue.h"
#include "testing/test_run.h"

namespace tornelle {
namespace {

using ::testing::HasSubstr;

// GoogleTest builds a new fixture, and with it a new fake run, for each test, so times such as
// Seconds(5) count from that clock's zero.
class ReadLineTest : public ::testing::Test, protected TestRun {
 protected:
  void SetUp() override { Open(); }

  /// Reads a line the caller types at one second in.
  std::string CallerTypes(const std::string& text, Echo echo = Echo::kPlain) {
    // The time is relative to now so that one test can read several lines. The second's delay puts
    // the text after the purge that opens ReadKeys, which would otherwise discard it.
    fake.port.ArriveAt(fake.clock.Now() + Seconds(1), text);
    return run.dialogue.ReadLine(echo);
  }
};

// The echoes stay lower case because each key is echoed as it arrives, while UpperCase runs once
// over the finished line.
TEST_F(ReadLineTest, AnswerIsUpperCasedWithItsCarriageReturnAndEchoedToBoth) {
  EXPECT_EQ(CallerTypes("y\r"), "Y\r");
  EXPECT_EQ(fake.port.sent(), "y\r");
  EXPECT_EQ(fake.display.stream, "y\r");
}

// The line ends as soon as its size reaches 16, at "p", so "q" is never taken from the port.
TEST_F(ReadLineTest, SixteenthCharacterEndsTheLineWithoutCarriageReturn) {
  EXPECT_EQ(CallerTypes("abcdefghijklmnopq"), "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(fake.port.pending_input(), 1u);  // the 17th waits for the next question
}

// Here both ending conditions meet on one key: the CR is also the 16th character, and it is kept.
TEST_F(ReadLineTest, FifteenCharactersAndEnterMakeSixteen) {
  EXPECT_EQ(CallerTypes("123456789012345\r"), "123456789012345\r");
}

TEST_F(ReadLineTest, BackspaceOnEmptyLineIsEchoedAndChangesNothing) {
  EXPECT_EQ(CallerTypes("\bx\b\r"), "\r");
  EXPECT_EQ(fake.port.sent(), "\bx\b\r");
  EXPECT_EQ(fake.display.stream, "\bx\b\r");
}

// Traced through Edit: "abc" becomes "ab", then "a", then "ad", and the CR closes it.
TEST_F(ReadLineTest, BackspaceDropsOnlyTheLastCharacter) {
  EXPECT_EQ(CallerTypes("abc\b\bd\r"), "AD\r");
}

// The two echoes are masked separately, the caller's in EchoToCaller and the operator's in
// ShowLocal, so both are checked.
TEST_F(ReadLineTest, PasswordEchoIsMaskedButBackspacesStay) {
  EXPECT_EQ(CallerTypes("ab\bc\r", Echo::kMasked), "AC\r");
  EXPECT_EQ(fake.port.sent(), "**\b**");  // the final CR too
  EXPECT_EQ(fake.display.stream, "**\b**");
}

// ReadLine clears the masking after a completed line; neither the next answer nor a later
// ShowLocal may still show asterisks.
TEST_F(ReadLineTest, TheMaskEndsWithThePasswordsLine) {
  EXPECT_EQ(CallerTypes("ab\r", Echo::kMasked), "AB\r");
  EXPECT_EQ(CallerTypes("ab\r"), "AB\r");
  run.dialogue.ShowLocal("done");
  EXPECT_EQ(fake.port.sent(), "***ab\r");
  EXPECT_EQ(fake.display.stream, "***ab\rdone");
}

// Edit treats only backspace specially and only CR closes the line, so other codes are stored as
// they come. The string with a NUL needs its explicit length, or it would stop at "a".
TEST_F(ReadLineTest, ControlCodesAreStoredLikeLettersAndEchoedLocallyAsGlyphs) {
  EXPECT_EQ(CallerTypes("\x1b]0;x\a\x9b\x7f\r"), "\x1b]0;X\a\x9b\x7f\r");
  EXPECT_EQ(fake.port.sent(), "\x1b]0;x\a\x9b\x7f\r");
  EXPECT_EQ(fake.display.utf8, "←]0;x•¢⌂\r");
  // A NUL is one of them: neither lost nor in the way of what follows.
  EXPECT_EQ(CallerTypes(std::string("a\0b\r", 4)), std::string("A\0B\r", 4));
}

// Without the purge at the start of ReadKeys, the CR in "old" would answer a question the caller
// had not yet seen.
TEST_F(ReadLineTest, CharactersSentBeforeTheQuestionAreDiscarded) {
  fake.port.Arrive("old\r");
  EXPECT_EQ(CallerTypes("new\r"), "NEW\r");
  EXPECT_EQ(fake.port.purges(), 1);
}

// Both keys wait at second 1. NextRemoteKey looks at the keyboard before the port and returns one
// key per call, so "b" stays for the next call.
TEST_F(ReadLineTest, LocalKeyIsTakenBeforeTheCallersCharacterOfTheSamePass) {
  fake.keyboard.TypeAt(Seconds(1), "a");
  fake.port.ArriveAt(Seconds(1), "b");
  fake.port.ArriveAt(Seconds(2), "\r");
  EXPECT_EQ(run.dialogue.ReadLine(), "AB\r");
}

// OperatorKey empties the keyboard and overwrites its result each time, so "x" and "y" are lost
// and are not echoed either.
TEST_F(ReadLineTest, OfSeveralWaitingLocalKeysOnlyTheLastCounts) {
  fake.keyboard.TypeAt(Seconds(1), "xyz");
  fake.port.ArriveAt(Seconds(2), "\r");
  EXPECT_EQ(run.dialogue.ReadLine(), "Z\r");
  EXPECT_EQ(fake.port.sent(), "z\r");
}

// A remote run drops scan code 75; the local console keeps it, as ExtendedKeyAddsZeroAndScanCode
// shows.
TEST_F(ReadLineTest, RemoteLocalExtendedKeyGivesItsZeroByteOnly) {
  fake.keyboard.PressAt(Seconds(1), Key{0, 75});
  fake.port.ArriveAt(Seconds(2), "\r");
  EXPECT_EQ(run.dialogue.ReadLine(), std::string("\0\r", 2));
}

// F2 is waiting before the read starts. BetweenSteps must serve it before OperatorKey looks, or
// its byte would become part of the answer.
TEST_F(ReadLineTest, ArmedHotKeyWaitingAtTheStartIsServedNotRead) {
  ArmHotKeys();
  fake.keyboard.Press(kF2);
  fake.port.ArriveAt(Seconds(1), "y\r");
  EXPECT_EQ(run.dialogue.ReadLine(), "Y\r");
  EXPECT_EQ(fake.system.shells.size(), 1u);
}

TEST_F(ReadLineTest, FullTransmitBufferDropsOnlyTheEcho) {
  fake.port.SetBufferSize(0);
  EXPECT_EQ(CallerTypes("ok\r"), "OK\r");
  EXPECT_EQ(fake.port.sent(), "");
}

// The size is asserted, not just expected, because the next line indexes the first DTR change.
TEST_F(ReadLineTest, CarrierLostWhileWaitingEndsWithNine) {
  fake.port.SetCarrierAt(Seconds(5), false);
  EXPECT_EQ(EndingOf(run, [&] { run.dialogue.ReadLine(); }), kExitCarrierLost);
  EXPECT_THAT(Log(), HasSubstr("! 12-20 14:03 *TN* - LOST CARRIER  - JOHN DOE\r\n"));
  EXPECT_THAT(fake.display.stream, HasSubstr("Carrier Lost... Aborting."));
  ASSERT_EQ(fake.port.dtr_changes().size(), 2u);
  EXPECT_FALSE(fake.port.dtr_changes()[0].on);
  EXPECT_FALSE(fake.ports.is_open());
}

// Both characters arrive together, so the second is found without another wait; the bound of two
// catches a loop that polls.
TEST_F(ReadLineTest, WaitingForTheCallerWakesOnlyWhenSomethingHappens) {
  const long before = fake.clock.waits();
  EXPECT_EQ(CallerTypes("y\r"), "Y\r");
  EXPECT_LE(fake.clock.waits() - before, 2);
}

// With no wake-up from the carrier, a look each second must find the drop at 10.5 by 11.5, which
// takes at least 11 waits.
TEST_F(ReadLineTest, CarrierOfALineThatCannotTellIsLookedAtEverySecond) {
  // A serial device's DCD: its drop wakes no wait.
  fake.port.SetCarrierSilent();
  fake.port.SetCarrierAt(Seconds(10.5), false);
  const long before = fake.clock.waits();
  EXPECT_EQ(EndingOf(run, [&] { run.dialogue.ReadLine(); }), kExitCarrierLost);
  ASSERT_FALSE(fake.port.dtr_changes().empty());
  EXPECT_GE(fake.port.dtr_changes()[0].at, Seconds(10.5));
  EXPECT_LE(fake.port.dtr_changes()[0].at, Seconds(11.5));
  EXPECT_GE(fake.clock.waits() - before, 11);
}

TEST_F(ReadLineTest, InactivityHangsUpSilentlyAndEndsWithEight) {
  // ReadKeys converts USERTIMEOUT once as the line begins, so it has to be set before ReadLine is
  // called.
  run.Config.USERTIMEOUT = 10;
  EXPECT_EQ(EndingOf(run, [&] { run.dialogue.ReadLine(); }), kExitInactivity);
  EXPECT_THAT(Log(), HasSubstr("\r\n  12-20 14:03 *TN* - INACTIVITY    - JOHN DOE\r\n"));
  EXPECT_EQ(fake.port.sent(), "");
  EXPECT_EQ(fake.display.stream, "");
  const auto& dtr = fake.port.dtr_changes();
  ASSERT_EQ(dtr.size(), 2u);
  EXPECT_FALSE(dtr[0].on);
  EXPECT_TRUE(dtr[1].on);
  EXPECT_GE(dtr[0].at, Seconds(10));
  EXPECT_LT(dtr[0].at, Seconds(10.1));
  EXPECT_FALSE(fake.ports.is_open());
}

// No time elapsed already meets a limit of 0, and the time is tested before either side's keys, so
// the run ends with the clock still at 0.
TEST_F(ReadLineTest, ZeroLimitEndsOnTheFirstPass) {
  run.Config.USERTIMEOUT = 0;
  fake.port.Arrive("x");  // thrown away by the purge; nothing else waits
  EXPECT_EQ(EndingOf(run, [&] { run.dialogue.ReadLine(); }), kExitInactivity);
  ASSERT_FALSE(fake.port.dtr_changes().empty());
  EXPECT_EQ(fake.port.dtr_changes()[0].at, MonoTime(0));
}

// TimeLimit turns -5 into 0 and cuts 3e38 down to 1e9 seconds, which still fits when added to the
// start time. The second half needs its own TestRun, as the first run has ended.
TEST_F(ReadLineTest, NegativeOrHugeLimitsAreSafe) {
  run.Config.USERTIMEOUT = -5;
  EXPECT_EQ(EndingOf(run, [&] { run.dialogue.ReadLine(); }), kExitInactivity);
  TestRun patient;
  patient.Open();
  patient.run.Config.USERTIMEOUT = 3e38f;
  patient.fake.port.ArriveAt(Seconds(3600), "\r");
  EXPECT_EQ(patient.run.dialogue.ReadLine(), "\r");
}

// Keys come at 3, 6, 9, 12 and 15 seconds. They do not move the start, so three are echoed and the
// run ends at 10.
TEST_F(ReadLineTest, LimitCoversTheWholeAnswerNotThePauses) {
  run.Config.USERTIMEOUT = 10;
  for (int i = 1; i <= 5; ++i) {
    fake.port.ArriveAt(Seconds(3 * i), "a");
  }
  EXPECT_EQ(EndingOf(run, [&] { run.dialogue.ReadLine(); }), kExitInactivity);
  EXPECT_EQ(fake.port.sent(), "aaa");
  EXPECT_LT(fake.port.dtr_changes()[0].at, Seconds(10.1));
}

// Restarting at 8 moves the deadline from 10 to 18, so the CR at 15 is in time.
TEST_F(ReadLineTest, HotKeyHandlerRestartsTheLimit) {
  run.Config.USERTIMEOUT = 10;
  // What a handler does when the operator comes back at 8 seconds.
  fake.clock.At(Seconds(8), [&] {
    ASSERT_TRUE(run.dialogue.ReadingLine());
    run.dialogue.RestartTimeLimit();
  });
  fake.port.ArriveAt(Seconds(15), "\r");
  EXPECT_EQ(run.dialogue.ReadLine(), "\r");
  EXPECT_FALSE(run.dialogue.ReadingLine());
}

// The ending leaves ReadKeys as an exception, and LineInputStart's destructor must still run: the
// pointer it resets refers to a local variable of ReadKeys.
TEST_F(ReadLineTest, StartIsForgottenWhenTheRunEnds) {
  run.Config.USERTIMEOUT = 0;
  EndingOf(run, [&] { run.dialogue.ReadLine(); });
  EXPECT_FALSE(run.dialogue.ReadingLine());
}

// Waiting until the deadline keeps the count low; 1000 waits in 30 seconds would be about 33 a
// second.
TEST_F(ReadLineTest, WaitingCallerCostsFewPasses) {
  run.Config.USERTIMEOUT = 30;
  EXPECT_EQ(EndingOf(run, [&] { run.dialogue.ReadLine(); }), kExitInactivity);
  EXPECT_LT(fake.clock.waits(), 1000);
}

// Runs the same fixture with no remote caller, so ReadKeys takes its keys from NextLocalKey.
class LocalReadLineTest : public ReadLineTest {
 protected:
  void SetUp() override {
    MakeLocal();
    ReadLineTest::SetUp();
  }
};

// NextLocalKey is given no limit and does not call CheckCarrier, so neither the zero USERTIMEOUT
// nor the missing carrier ends the wait of 100 seconds.
TEST_F(LocalReadLineTest, NeverTimesOutNorTestsCarrierAndReadsOnlyTheConsole) {
  run.Config.USERTIMEOUT = 0;
  fake.port.SetCarrier(false);
  fake.port.ArriveAt(Seconds(1), "ignored\r");
  fake.keyboard.TypeAt(Seconds(100), "ok\r");
  EXPECT_EQ(run.dialogue.ReadLine(), "OK\r");
  EXPECT_EQ(fake.port.sent(), "");  // no echo to a caller who is not there
  EXPECT_EQ(fake.display.stream, "ok\r");
}

// Scan code 75 is the letter "K", so one key press adds two characters; Enter has a nonzero code
// and gives just that.
TEST_F(LocalReadLineTest, ExtendedKeyAddsZeroAndScanCode) {
  fake.keyboard.PressAt(Seconds(1), Key{0, 75});
  fake.keyboard.PressAt(Seconds(2), Key{'\r', 28});
  EXPECT_EQ(run.dialogue.ReadLine(), std::string("\0K\r", 3));
}

// The size is tested after a whole key is added: 15 characters plus 0 and 72 ("H") make 17, so the
// test must be "at least 16", not "equal to 16".
TEST_F(LocalReadLineTest, ExtendedKeyCanMakeSeventeenCharacters) {
  fake.keyboard.TypeAt(Seconds(1), "123456789012345");
  fake.keyboard.PressAt(Seconds(2), Key{0, 72});
  EXPECT_EQ(run.dialogue.ReadLine(), std::string("123456789012345\0H", 17));
}

// Both keys are waiting at second 1. The first call returns "a", and the next one serves F2 before
// it reads the console.
TEST_F(LocalReadLineTest, ArmedHotKeyBetweenTwoKeysIsServedNotRead) {
  ArmHotKeys();
  fake.clock.At(Seconds(1), [&] {
    fake.keyboard.Press(Key{'a', 30});
    fake.keyboard.Press(kF2);
  });
  fake.keyboard.PressAt(Seconds(2), Key{'\r', 28});
  EXPECT_EQ(run.dialogue.ReadLine(), "A\r");
  EXPECT_EQ(fake.system.shells.size(), 1u);
}

// A stdio line leaves no console: the operator types on the line and sees
// the echo there, the password masked as a caller's.
TEST_F(LocalReadLineTest, OnAStdioLineTheOperatorTypesOnTheLine) {
  run.Config.PORTDEVICE = "stdio";
  // An ended keyboard would end a console run as inactivity; on a stdio line NextLocalKey must not
  // consult it.
  fake.keyboard.End();
  EXPECT_EQ(CallerTypes("ok\r", Echo::kMasked), "OK\r");
  EXPECT_EQ(fake.port.sent(), "***");
}

// The waiting characters are taken before Gone() is asked, so "ab" is still echoed before the run
// ends.
TEST_F(LocalReadLineTest, AStdioLineThatClosedIsALostCarrier) {
  run.Config.PORTDEVICE = "stdio";
  fake.keyboard.End();
  fake.port.SetModemLines(false);
  fake.port.ArriveAt(Seconds(1), "ab");
  fake.port.SetCarrierAt(Seconds(2), false);
  EXPECT_EQ(EndingOf(run, [&] { run.dialogue.ReadLine(); }), kExitCarrierLost);
  EXPECT_EQ(fake.port.sent(), "ab");
}

// The keys and the end come at the same second; Ended() is asked only once no key is left, so "ab"
// is not lost.
TEST_F(LocalReadLineTest, KeyboardThatEndedCountsAsInactivity) {
  fake.keyboard.TypeAt(Seconds(1), "ab");
  fake.clock.At(Seconds(1), [&] { fake.keyboard.End(); });
  EXPECT_EQ(EndingOf(run, [&] { run.dialogue.ReadLine(); }), kExitInactivity);
  EXPECT_EQ(fake.display.stream, "ab");
  EXPECT_THAT(Log(), HasSubstr("  12-20 14:03 *TN* - INACTIVITY    - JOHN DOE\r\n"));
}

// The operator is the caller: a console whose terminal went away is a
// caller gone, after the keys typed before it.
TEST_F(LocalReadLineTest, AConsoleThatHungUpIsALostCarrier) {
  fake.keyboard.TypeAt(Seconds(1), "ab");
  fake.clock.At(Seconds(2), [&] { fake.keyboard.HangUp(); });
  EXPECT_EQ(EndingOf(run, [&] { run.dialogue.ReadLine(); }), kExitCarrierLost);
  // Only the first two characters are compared, since the ending may show a notice of its own
  // after them.
  EXPECT_EQ(fake.display.stream.substr(0, 2), "ab");
  EXPECT_THAT(Log(), HasSubstr(" *TN* - LOST CARRIER  - JOHN DOE"));
}

}  // namespace
}  // namespace tornelle
