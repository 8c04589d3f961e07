/*
 * Drives the modem's initialisation and its wait after a dial command against a scripted line, and
 * checks what was sent, what the local screen shows and the exact time at which each call returns.
 * Bytes, carrier changes and key presses are placed on the fake clock before the call; the code
 * under test then moves that clock by its own waits, so a changed pause or an extra pass shows up
 * as a wrong end time. The parameterised tables cover ordinary replies, a carrier that was already
 * up and a modem that keeps talking. The voice tests go on through the run's ending to the log,
 * the bad-number list and the hang-up.
 */
#include "modem/modem.h"

#include <gtest/gtest.h>

#include "testing/call_test_fixture.h"

namespace tornelle {
namespace {

using ModemCommandsTest = CallFixture;

// Pauses made by the code are counted in ticks, while arrivals and MODEMTIMEOUT are in real
// seconds. Expected end times therefore add the two kinds, as in Seconds(1) + DoorSeconds(2).
MonoTime Ticks(uint32_t n) { return TicksToDuration(n); }
// One of the door's "seconds": 18 ticks.
MonoTime DoorSeconds(int n) { return n * Ticks(18); }

// One configuration for InitModem, with the bytes it must send and the pauses that must add up to
// the whole elapsed time.
struct InitCase {
  // Becomes part of the test's name, so it must be unique in its table and made of letters and
  // digits.
  const char* name;
  // "NOATZ" drops both the reset and its pause; an empty string sends nothing but still costs the
  // pause.
  const char* reset;
  const char* init;
  // The exact value "OFF" sends MODEMINIT whole. Anything else, the empty string included, selects
  // the character-by-character way.
  const char* slow;
  const char* sent;
  int one_second_pauses;
  // One for each character of `init` in the slow way, the last one included: "AT&F\r" has five
  // characters and so five pauses.
  int three_tick_pauses;
};

class InitModemTest : public CallFixture, public testing::WithParamInterface<InitCase> {};

TEST_P(InitModemTest, SendsTheConfiguredStringsWithTheirPauses) {
  const InitCase& c = GetParam();
  run.Config.MODEMRESET = c.reset;
  run.Config.MODEMINIT = c.init;
  run.Config.SLOWMODEM = c.slow;
  DoorModem().InitModem();
  EXPECT_EQ(fake.port.sent(), c.sent);
  // Equality, not a lower bound: serving the hot keys between characters must add no time when no
  // key is waiting.
  EXPECT_EQ(fake.clock.Now(),
            c.one_second_pauses * DoorSeconds(1) + c.three_tick_pauses * Ticks(3));
  // Initialising must leave DTR alone; hanging up is a separate step that DialCaller's other parts
  // take care of.
  EXPECT_TRUE(fake.port.dtr_changes().empty());
}

// The reset's pause does not depend on SLOWMODEM: "SlowWhenUnset" has one second for "ATZ\r" and
// then five three-tick pauses, while "SlowAndEmpty" skips the reset, has no characters to send and
// takes no time.
INSTANTIATE_TEST_SUITE_P(
    Cases, InitModemTest,
    testing::Values(InitCase{"FastWithReset", "ATZ\r", "ATE0\rATV1\r", "OFF", "ATZ\rATE0\rATV1\r",
                             2, 0},
                    InitCase{"NoAtzSkipsTheReset", "NOATZ", "AT\r", "OFF", "AT\r", 1, 0},
                    InitCase{"EmptyValuesStillPause", "", "", "OFF", "", 2, 0},
                    InitCase{"SlowWhenUnset", "ATZ\r", "AT&F\r", "", "ATZ\rAT&F\r", 1, 5},
                    InitCase{"SlowForAnyOtherValue", "NOATZ", "ATQ0\r", "ON", "ATQ0\r", 0, 5},
                    InitCase{"SlowAndEmpty", "NOATZ", "", "", "", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModemCommandsTest, SlowInitSendsOneCharacterEveryThreeTicks) {
  run.Config.MODEMRESET = "NOATZ";
  run.Config.MODEMINIT = "AT\r";
  DoorModem().InitModem();
  const auto& log = fake.port.sent_log();
  ASSERT_EQ(log.size(), 3u);
  for (size_t i = 0; i < log.size(); ++i) {
    // The pause follows the character, so the three go out at ticks 0, 3 and 6.
    EXPECT_EQ(log[i].at, static_cast<int>(i) * Ticks(3)) << i;
  }
}

// One dial's wait, scripted: what arrives when, and what the wait leaves.
struct AwaitCase {
  const char* name;
  // Pairs of arrival time in seconds and the bytes that arrive together then. The wait takes one
  // byte a tick, so a long piece takes time to collect.
  std::vector<std::pair<double, std::string>> arrivals;
  double carrier_at;  // < 0: never
  float timeout;
  int16_t connected;
  int16_t attempts;  // starting from 1
  // The reply in upper case, because it is converted before it is shown and searched.
  const char* shown;
  // The moment AwaitConnection returns, including the two-second connect pause when a carrier was
  // taken.
  MonoTime ends_at;
};

class AwaitConnectionTest : public CallFixture, public testing::WithParamInterface<AwaitCase> {};

TEST_P(AwaitConnectionTest, Outcome) {
  const AwaitCase& c = GetParam();
  for (const auto& [at, bytes] : c.arrivals) {
    fake.port.ArriveAt(Seconds(at), bytes);
  }
  if (c.carrier_at >= 0) {
    fake.port.SetCarrierAt(Seconds(c.carrier_at), true);
  }
  run.Config.MODEMTIMEOUT = c.timeout;
  // Stands for the dial already counted, so that a "NO DIAL TONE" reply can be seen bringing it
  // back to 0.
  state.Attempts = 1;
  DoorModem().AwaitConnection(run.Call.SelectedNumber, state);
  EXPECT_EQ(state.Connected, c.connected);
  EXPECT_EQ(state.Attempts, c.attempts);
  EXPECT_EQ(Local(), c.shown);
  EXPECT_EQ(fake.clock.Now(), c.ends_at);
  // The purge belongs before the first pass. Repeated in later passes, it could throw away a reply
  // that had just arrived.
  EXPECT_EQ(fake.port.purges(), 1);
}

// A wait ends at the first moment at which more than the time-out has passed, which is one
// nanosecond after it.
const MonoTime kOneNs(1);

// Replies are taken before carrier is read, one tick a byte: "CONNECT 2400\r\n" is 14 bytes, so
// the carrier of second 4 is taken 14 ticks later. "\r\nbusy\r\n" ends the wait 8 ticks after
// second 2, before the carrier of second 3. In "SplitReplyMatchesNothing" the screen reads BUSY,
// but "BU" and "SY" are a second apart and are searched as two replies, so the wait runs to its
// time-out.
INSTANTIATE_TEST_SUITE_P(
    Cases, AwaitConnectionTest,
    testing::Values(AwaitCase{"CarrierRises", {}, 1, 30, 1, 1, "", Seconds(1) + DoorSeconds(2)},
                    AwaitCase{"TimeoutZeroWithoutCarrier", {}, -1, 0, 0, 1, "", kOneNs},
                    AwaitCase{"TimesOut", {}, -1, 3, 0, 1, "", Seconds(3) + kOneNs},
                    AwaitCase{"RingsThenCarrier",
                              {{1, "RING\r\n"}, {4, "CONNECT 2400\r\n"}},
                              4,
                              30,
                              1,
                              1,
                              "RING\r\nCONNECT 2400\r\n",
                              Seconds(4) + 14 * Ticks(1) + DoorSeconds(2)},
                    AwaitCase{"BusyEndsAtOnce",
                              {{2, "\r\nbusy\r\n"}},
                              3,
                              30,
                              0,
                              1,
                              "\r\nBUSY\r\n",
                              Seconds(2) + 8 * Ticks(1)},
                    AwaitCase{"NoDialToneUncountedThenCarrier",
                              {{1, "NO DIAL TONE\r\n"}},
                              5,
                              30,
                              1,
                              0,
                              "NO DIAL TONE\r\n",
                              Seconds(5) + DoorSeconds(2)},
                    AwaitCase{"NoDialToneAndBusyInOneReply",
                              {{1, "NO DIAL TONE\r\nBUSY\r\n"}},
                              -1,
                              30,
                              0,
                              0,
                              "NO DIAL TONE\r\nBUSY\r\n",
                              Seconds(1) + 20 * Ticks(1)},
                    AwaitCase{"SplitReplyMatchesNothing",
                              {{1, "BU"}, {2, "SY"}},
                              -1,
                              5,
                              0,
                              1,
                              "BUSY",
                              Seconds(5) + kOneNs},
                    // What had arrived by the deadline is taken whole.
                    AwaitCase{"NoDialToneJustBeforeTheDeadline",
                              {{0.3, "\r\nNO DIAL TONE\r\n"}},
                              -1,
                              0.5,
                              0,
                              0,
                              "\r\nNO DIAL TONE\r\n",
                              Seconds(0.5) + kOneNs},
                    // So is the rest of a report still arriving at the look
                    // at carrier.
                    AwaitCase{"LongConnectReportWithCarrier",
                              {{1, "\r\nCONNECT 2400/ARQ/V42BIS/LAPM\r\n"}},
                              1,
                              30,
                              1,
                              1,
                              "\r\nCONNECT 2400/ARQ/V42BIS/LAPM\r\n",
                              Seconds(1) + 19 * Ticks(1) + DoorSeconds(2)},
                    AwaitCase{"VoiceWithoutListOnlyShown",
                              {{1, "VOICE\r\n"}},
                              -1,
                              5,
                              0,
                              1,
                              "VOICE\r\n",
                              Seconds(5) + kOneNs}),
    [](const auto& info) { return std::string(info.param.name); });

// A carrier that was there when the dial command went out is the first
// call still on line, not the call-back: only a rise after a fall counts.
struct StayingCarrierCase {
  const char* name;
  float timeout;
  double drops_at;  // < 0: never
  double rises_at;  // < 0: never
  int16_t connected;
  MonoTime ends_at;
};

// GoogleTest calls this to describe a failing parameter; without it the struct would be printed as
// raw bytes.
void PrintTo(const StayingCarrierCase& c, std::ostream* out) { *out << c.name; }

class StayingCarrierTest : public CallFixture,
                           public testing::WithParamInterface<StayingCarrierCase> {};

TEST_P(StayingCarrierTest, OnlyARiseAfterTheDialCounts) {
  const StayingCarrierCase& c = GetParam();
  // Must be set before the call, since the carrier's first reading is taken as the wait begins and
  // decides whether a later look may count it.
  fake.port.SetCarrier(true);
  if (c.drops_at >= 0) {
    fake.port.SetCarrierAt(Seconds(c.drops_at), false);
  }
  if (c.rises_at >= 0) {
    fake.port.SetCarrierAt(Seconds(c.rises_at), true);
  }
  // A reply in the middle of the wait must not make the standing carrier count as a connection.
  fake.port.ArriveAt(Seconds(1), "\r\nOK\r\n");
  run.Config.MODEMTIMEOUT = c.timeout;
  state.Attempts = 1;
  DoorModem().AwaitConnection(run.Call.SelectedNumber, state);
  EXPECT_EQ(state.Connected, c.connected);
  EXPECT_EQ(fake.clock.Now(), c.ends_at);
}

// With a drop at 2 and a rise at 4 the call connects at second 4 plus the connect pause; a drop
// alone leaves the wait to run out.
INSTANTIATE_TEST_SUITE_P(
    Cases, StayingCarrierTest,
    testing::Values(StayingCarrierCase{"StaysThroughTheWait", 5, -1, -1, 0, Seconds(5) + kOneNs},
                    StayingCarrierCase{"TimeoutZero", 0, -1, -1, 0, kOneNs},
                    StayingCarrierCase{"DropsAndNeverComesBack", 5, 2, -1, 0, Seconds(5) + kOneNs},
                    StayingCarrierCase{"DropsAndRisesAgain", 30, 2, 4, 1,
                                       Seconds(4) + DoorSeconds(2)}),
    [](const auto& info) { return std::string(info.param.name); });

// A modem that does not stop talking after the dial command: `piece` every
// `period` seconds from the first second on, for longer than any wait.
struct TalkCase {
  const char* name;
  std::string piece;
  // At 0.04 s the next byte is there before a one-tick gap ends, so the reply never falls silent.
  // A period of 1000 gives a single arrival, at second 1.
  double period;
  double carrier_at;  // < 0: never
  int16_t connected;
  MonoTime earliest_end;
  MonoTime latest_end;
};

void PrintTo(const TalkCase& c, std::ostream* out) { *out << c.name; }

class EndlessReplyTest : public CallFixture, public testing::WithParamInterface<TalkCase> {};

// Checks a range instead of an exact time, because the end depends on where the tick-long gaps and
// the looks at carrier fall.
TEST_P(EndlessReplyTest, HoldsOffNeitherTheTimeoutNorCarrier) {
  const TalkCase& c = GetParam();
  for (double at = 1; at < 100; at += c.period) {
    fake.port.ArriveAt(Seconds(at), c.piece);
  }
  if (c.carrier_at >= 0) {
    fake.port.SetCarrierAt(Seconds(c.carrier_at), true);
  } else {
    fake.port.SetCarrier(false);
  }
  run.Config.MODEMTIMEOUT = 5;
  DoorModem().AwaitConnection(run.Call.SelectedNumber, state);
  EXPECT_EQ(state.Connected, c.connected);
  EXPECT_GE(fake.clock.Now(), c.earliest_end);
  EXPECT_LT(fake.clock.Now(), c.latest_end);
  // The bytes left over at the deadline are taken up to a bound and the rest stays unread, so ten
  // megabytes cannot stretch the wait.
  EXPECT_EQ(Local().find_first_not_of('X'), std::string::npos) << "one reply, shown as it came";
  EXPECT_FALSE(Local().empty());
}

// The carrier case allows 20 ticks after second 3: looks are 18 ticks apart, so a rise just after
// one look is found at the next.
INSTANTIATE_TEST_SUITE_P(
    Modems, EndlessReplyTest,
    testing::Values(TalkCase{"AByteEvery40Ms", "x", 0.04, -1, 0, Seconds(5), Seconds(5) + Ticks(1)},
                    TalkCase{"AKilobyteWithoutALineEndOnce", std::string(1024, 'x'), 1000, -1, 0,
                             Seconds(5), Seconds(5) + Ticks(1)},
                    TalkCase{"TenMegabytesAtOnce", std::string(10 << 20, 'x'), 1000, -1, 0,
                             Seconds(5), Seconds(5) + Ticks(1)},
                    // Carrier is looked at once a second while the reply goes
                    // on; then the connect pause.
                    TalkCase{"CarrierWhileTalking", "x", 0.04, 3, 1, Seconds(3) + DoorSeconds(2),
                             Seconds(3) + Ticks(20) + DoorSeconds(2)}),
    [](const auto& info) { return std::string(info.param.name); });

// A stale "BUSY" would end the wait at once; running past the two seconds with an empty screen
// shows that it was dropped.
TEST_F(ModemCommandsTest, RepliesFromBeforeTheWaitArePurged) {
  fake.port.Arrive("BUSY\r\n");
  run.Config.MODEMTIMEOUT = 2;
  DoorModem().AwaitConnection(run.Call.SelectedNumber, state);
  EXPECT_EQ(Local(), "");
  EXPECT_GT(fake.clock.Now(), Seconds(2));
}

// The bytes between the words form a terminal's set-title sequence. Escape and bell must appear as
// glyphs so the operator's terminal does not obey them, while CR and LF keep their effect.
TEST_F(ModemCommandsTest, AReplyIsShownInItsLinesWithItsOtherControlCodesAsGlyphs) {
  fake.port.ArriveAt(Seconds(1), "\r\nno\x1b]0;X\acarrier\r\n");
  run.Config.MODEMTIMEOUT = 2;
  DoorModem().AwaitConnection(run.Call.SelectedNumber, state);
  EXPECT_EQ(fake.display.utf8, "\r\nNO←]0;X•CARRIER\r\n");
}

// "B" is taken at tick 0 and "U" at tick 1; the gap ends at tick 2, when "SY" is there. Joined,
// the word ends the wait within the first second; split, it would run to second 5.
TEST_F(ModemCommandsTest, ReplyGapsOfOneTickJoinOneReply) {
  // "SY" arrives just as the tick after "U" was taken ends.
  fake.port.ArriveAt(Seconds(1), "BU");
  fake.port.ArriveAt(Seconds(1) + 2 * Ticks(1), "SY");
  run.Config.MODEMTIMEOUT = 5;
  DoorModem().AwaitConnection(run.Call.SelectedNumber, state);
  EXPECT_LT(fake.clock.Now(), Seconds(2));
}

class VoiceLockoutTest : public CallFixture {
 protected:
  // The reply is in lower case, so the lockout also relies on the conversion to upper case before
  // the search.
  VoiceLockoutTest() {
    run.Config.BADNUMBER = "bad.lst";
    run.Config.BadNumberGiven = true;
    run.Config.MODEMTIMEOUT = 30;
    fake.port.ArriveAt(Seconds(3), "voice\r\n");
  }
  // Runs the wait through to the run's ending, so the log lines, the closed port and the DTR
  // changes come from the ending, not from AwaitConnection itself.
  void ExpectVoiceEnding() {
    EXPECT_EQ(EndingOf(run, [&] { DoorModem().AwaitConnection(run.Call.SelectedNumber, state); }), kExitVoice);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"! *TN* - ABORTED       - JOHN DOE at 5551234",
                                                    "  *TN* - ERR : Voice Connection - 555-1234"}));
    EXPECT_NE(Local().find("VOICE\r\nVOICE Connection... Aborting with Lockout.\r\n"),
              std::string::npos);
    EXPECT_FALSE(fake.ports.is_open());
    // Hung up, so the line is not left off hook with whoever answered.
    ASSERT_EQ(fake.port.dtr_changes().size(), 2u);
    EXPECT_FALSE(fake.port.dtr_changes()[0].on);
    EXPECT_TRUE(fake.port.dtr_changes()[1].on);
    EXPECT_EQ(fake.port.sent(), "") << "no bell, no notice to the caller";
  }
};

TEST_F(VoiceLockoutTest, AppendsTheNumberToAnExistingList) {
  fake.dir.Write("bad.lst", "HEADER\r\n555-0\r\n");
  ExpectVoiceEnding();
  EXPECT_EQ(fake.dir.Read("bad.lst"), "HEADER\r\n555-0\r\n555-1234\r\n");
}

// The header line is written by the check before dialling, not by the append, so a list created
// here holds the number alone.
TEST_F(VoiceLockoutTest, CreatesAMissingListWithTheNumberAlone) {
  ExpectVoiceEnding();
  EXPECT_EQ(fake.dir.Read("bad.lst"), "555-1234\r\n");
}

TEST_F(VoiceLockoutTest, AListThatCannotBeWrittenStillEndsAsVoice) {
  fake.dir.Write("bad.lst/inside", "");  // the name is a directory
  ExpectVoiceEnding();
  EXPECT_NE(Local().find("Bad number list not written: "), std::string::npos);
}

// This reply comes two seconds before the fixture's own. Were BUSY looked at first, the wait would
// return normally and the number would not be locked out.
TEST_F(VoiceLockoutTest, VoiceTakesPrecedenceOverBusyInTheSameReply) {
  fake.port.ArriveAt(Seconds(1), "VOICE BUSY");
  EXPECT_EQ(EndingOf(run, [&] { DoorModem().AwaitConnection(run.Call.SelectedNumber, state); }), kExitVoice);
}

}  // namespace
}  // namespace tornelle

namespace tornelle {
namespace {

TEST_F(ModemCommandsTest, HotKeysAreServedBetweenTheCharactersOfASlowInit) {
  run.Config.MODEMRESET = "NOATZ";
  run.Config.MODEMINIT = "AT\r";
  ArmHotKeys();
  fake.system.environment = {"SHELL=/bin/sh"};
  run.hot_keys.FindCommandInterpreter();
  std::string sent_during_shell;
  fake.system.during_shell = [&] { sent_during_shell = fake.port.sent(); };
  // "A" goes out at tick 0 and "T" at tick 3. A key pressed at tick 4 waits until "T" has had its
  // pause at tick 6, so the shell opens with "AT" sent and the CR still to come.
  fake.keyboard.PressAt(Ticks(4), kF2);
  DoorModem().InitModem();
  EXPECT_EQ(fake.system.shells.size(), 1u);
  EXPECT_EQ(sent_during_shell, "AT");
  EXPECT_EQ(fake.port.sent(), "AT\r");
}

}  // namespace
}  // namespace tornelle
