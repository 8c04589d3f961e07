/*
 * Runs the dialling half against a scripted modem on a fake port. The peer answers each "ATDT"
 * command from its script, and the tests compare the returned state with the bytes sent, the DTR
 * changes and their times, and the text shown locally. Expected byte strings are put together from
 * the three constants below, so they follow the fixture's configuration.
 */
#include "modem/modem.h"

#include <gtest/gtest.h>

#include "testing/call_test_fixture.h"

namespace tornelle {
namespace {

// What one ClearLine sends: the off-hook and the on-hook command, each ended by CR LF.
constexpr char kClearLine[] = "ATH1\r\nATH0\r\n";
// The reset and init strings carry their own CR in the configuration, and no CR LF is added to
// them.
constexpr char kInit[] = "ATZ\rATE0\r";
constexpr char kDial[] = "ATDT5551234;\r\n";

class DiallingLoopTest : public CallFixture {
 protected:
  DiallingLoopTest() {
    DoorConfig& c = run.Config;
    c.DIALPREFIX = "ATDT";
    c.MODEMSUFFIX = ";";
    c.OFFHOOK = "ATH1";
    c.ONHOOK = "ATH0";
    c.MODEMRESET = "ATZ\r";
    c.MODEMINIT = "ATE0\r";
    c.SLOWMODEM = "OFF";
    c.MODEMTIMEOUT = 30;
    c.MAXATTEMPTS = 3;
  }
  static std::string Times(int n, const std::string& text) {
    std::string all;
    for (int i = 0; i < n; ++i) {
      all += text;
    }
    return all;
  }
  /// Number of times `text` was shown locally.
  int TimesShown(const std::string& text) const {
    int n = 0;
    for (size_t pos = Local().find(text); pos != std::string::npos;
         pos = Local().find(text, pos + 1)) {
      ++n;
    }
    return n;
  }
  /// Every DTR drop is raised again one second later.
  void ExpectHangUps(int count) const {
    // One hang-up leaves two entries, DTR off and then on, so the number of entries is twice the
    // number of hang-ups.
    const auto& changes = fake.port.dtr_changes();
    ASSERT_EQ(changes.size(), 2u * count);
    for (size_t i = 0; i < changes.size(); i += 2) {
      EXPECT_FALSE(changes[i].on);
      EXPECT_TRUE(changes[i + 1].on);
      EXPECT_EQ(changes[i + 1].at - changes[i].at, TicksToDuration(18));
    }
  }

  /// DTR drops between the `first` and `second` dial commands (0-based).
  int DropsBetweenDials(int first, int second) const {
    // The sent log has one entry per byte, so the position of "ATDT" in the sent text is also the
    // index of its time.
    std::vector<MonoTime> dial_times;
    const std::string& sent = fake.port.sent();
    for (size_t p = sent.find("ATDT"); p != std::string::npos; p = sent.find("ATDT", p + 1)) {
      dial_times.push_back(fake.port.sent_log()[p].at);
    }
    int drops = 0;
    for (const auto& change : fake.port.dtr_changes()) {
      // at() throws when fewer dials were made than the test asks about, so a missing dial cannot
      // pass as zero drops.
      if (!change.on && change.at > dial_times.at(first) && change.at < dial_times.at(second)) {
        ++drops;
      }
    }
    return drops;
  }

  ScriptedPeer modem{fake.port, fake.keyboard, fake.clock, "ATDT"};
};

TEST_F(DiallingLoopTest, ClearLineWaitsWaitTimeBetweenOffAndOnHook) {
  for (int16_t wait : {0, 2}) {
    // Each wait gets a platform of its own, so that the times and the sent bytes start from
    // nothing.
    FakePlatform other;
    tornelle::Run r(other.platform());
    r.Config = run.Config;
    r.Config.WAITTIME = wait;
    r.line.OpenPort(r.Platform.ports, PortDeviceName(r.Config));
    Modem(r.line, r.dialogue, r.waiter, other.clock, other.files, r.Config).ClearLine();
    EXPECT_EQ(other.port.sent(), kClearLine);
    const auto& log = other.port.sent_log();
    // "ATH1" with its CR LF takes six bytes, so entry 6 is the first byte of the on-hook command.
    MonoTime off_hook = log.front().at, on_hook = log[6].at;
    // The hang-up before the off-hook command takes 36 ticks, with DTR down for 18 of them.
    EXPECT_EQ(off_hook, 2 * TicksToDuration(18));
    EXPECT_EQ(on_hook - off_hook, wait * TicksToDuration(18)) << wait;
    EXPECT_EQ(other.port.dtr_changes().size(), 4u);
  }
}

TEST_F(DiallingLoopTest, EveryAttemptBusy) {
  // One entry serves all three dials: the peer repeats the last answer of its script.
  modem.script = {{1, "BUSY\r\n"}};
  state = DoorModem().DialCaller(run.status, run.ExitInfo, run.Call);
  EXPECT_EQ(state.Connected, 0);
  EXPECT_EQ(state.Attempts, 3);
  EXPECT_EQ(modem.dials, std::vector<std::string>(3, "ATDT5551234;"));
  EXPECT_EQ(fake.port.sent(),
            kClearLine + std::string(kInit) + Times(3, kDial + std::string(kClearLine)));
  // The speed is set once, before the loop, and not again for each attempt.
  EXPECT_EQ(fake.port.line_settings(), std::vector<int>{2400});
  // One ClearLine first, then per attempt one hang-up and a ClearLine.
  ExpectHangUps(2 + 3 * 3);
  // Two drops from the ClearLine after the failed attempt and one from the hang-up that opens the
  // next pass.
  EXPECT_EQ(DropsBetweenDials(0, 1), 3);
  EXPECT_EQ(DropsBetweenDials(1, 2), 3);
  EXPECT_NE(Local().find("Initializing Modem using  2400 baud.\r\n"), std::string::npos);
  for (const char* n : {"1", "2", "3"}) {
    EXPECT_EQ(TimesShown(std::string("Calling JOHN DOE at 5551234 : Attempt # ") + n + " BUSY\r\n"),
              1)
        << n;
  }
}

TEST_F(DiallingLoopTest, ConnectsOnTheSecondAttempt) {
  modem.script = {{1, "BUSY\r\n"}, {8, "CONNECT 2400\r\n", true}};
  state = DoorModem().DialCaller(run.status, run.ExitInfo, run.Call);
  EXPECT_EQ(state.Connected, 1);
  EXPECT_EQ(state.Attempts, 2);
  EXPECT_EQ(modem.dials.size(), 2u);
  // No release of the line after the connection.
  EXPECT_EQ(fake.port.sent(), kClearLine + std::string(kInit) + kDial + kClearLine + kDial);
  // Two for the opening ClearLine, three for the busy attempt, and one before the dial that
  // connects.
  ExpectHangUps(2 + 3 + 1);
}

TEST_F(DiallingLoopTest, NoDialToneDoesNotCountTheAttempt) {
  run.Config.MAXATTEMPTS = 2;
  run.Config.MODEMTIMEOUT = 5;
  // The first dial finds no dial tone and is not counted, so the second shows "# 1" again. The
  // second and third get no answer and use up the two attempts: three dials in all.
  modem.script = {{1, "NO DIAL TONE\r\n"}, {1, ""}};
  state = DoorModem().DialCaller(run.status, run.ExitInfo, run.Call);
  EXPECT_EQ(state.Connected, 0);
  EXPECT_EQ(state.Attempts, 2);
  EXPECT_EQ(modem.dials.size(), 3u);
  EXPECT_EQ(TimesShown("Attempt # 1 "), 2);
  EXPECT_EQ(TimesShown("Attempt # 2 "), 1);
}

TEST_F(DiallingLoopTest, EndlessNoDialToneEndsAfterThreeDialsPerAttempt) {
  run.Config.MAXATTEMPTS = 2;
  // The BUSY behind the missing dial tone must not turn the dial into a counted attempt. Attempts
  // stays at 0, and only the limit of 3 x 2 dials ends the loop.
  modem.script = {{1, "NO DIAL TONE\r\nBUSY\r\n"}};
  state = DoorModem().DialCaller(run.status, run.ExitInfo, run.Call);
  EXPECT_EQ(state.Connected, 0);
  EXPECT_EQ(state.Attempts, 0);
  EXPECT_EQ(modem.dials.size(), 6u);
}

TEST_F(DiallingLoopTest, NoAttemptsAllowedDialsNothing) {
  run.Config.MAXATTEMPTS = 0;
  state = DoorModem().DialCaller(run.status, run.ExitInfo, run.Call);
  EXPECT_EQ(state.Connected, 0);
  EXPECT_TRUE(modem.dials.empty());
  // The line is still cleared and the modem initialised; only the loop is skipped.
  EXPECT_EQ(fake.port.sent(), kClearLine + std::string(kInit));
}

TEST_F(DiallingLoopTest, LocalModeTakesTheLineOffHookAndDialsNothing) {
  SetBaudRate(0);
  state = DoorModem().DialCaller(run.status, run.ExitInfo, run.Call);
  EXPECT_EQ(state.Connected, 1);
  EXPECT_TRUE(modem.dials.empty());
  // The last command leaves the line off hook: no on-hook command follows it in local mode.
  EXPECT_EQ(fake.port.sent(), kClearLine + std::string(kInit) + "ATH1\r\n");
  EXPECT_NE(Local().find("Initializing Modem using  0 baud.\r\n* LOCAL *\r\n"), std::string::npos);
  ExpectHangUps(2);
}

TEST_F(DiallingLoopTest, DirectDisplayShowsOnlyTheCurrentAttempt) {
  run.Config.DISPLAY = "DIRECT";
  run.Config.MAXATTEMPTS = 2;
  modem.script = {{1, "BUSY\r\n"}};
  state = DoorModem().DialCaller(run.status, run.ExitInfo, run.Call);
  // The screen image holds only what is visible now, so the first attempt's line must have been
  // wiped before the second was shown.
  std::string screen = run.screen.image().TextDump(run.screen.image().active_page());
  EXPECT_EQ(screen.find("Attempt # 1"), std::string::npos);
  EXPECT_NE(screen.find("Attempt # 2"), std::string::npos);
}

TEST(SignedDecimalTest, BlankStandsInTheSignPosition) {
  EXPECT_EQ(SignedDecimal(0), " 0");
  EXPECT_EQ(SignedDecimal(2400), " 2400");
  EXPECT_EQ(SignedDecimal(-12), "-12");
}

}  // namespace
}  // namespace tornelle
