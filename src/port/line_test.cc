/*
 * Drives the line through a simulated port and clock and checks what it sends, when it moves DTR
 * and how a run ends. The port's behaviour is set for given times before the call under test,
 * because the waits inside that call are what move the clock on to them. Calls that may end the
 * run go through EndingOf, which yields an exit code, or kReturned when the call came back.
 */
#include "port/line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "terminal/dialogue.h"
#include "testing/test_run.h"

namespace tornelle {
namespace {

using ::testing::HasSubstr;

TEST(LineSettingTest, RatesGiveEightBitsNoParityOneStopBit) {
  struct Case {
    uint16_t baud;
    uint16_t setting;
    int rate;
  };
  // Both low bits set mean eight data bits, and the top three pick the rate: 0xE3 is 111 000 11,
  // 9600. Rate 0 is given the 2400 setting; rates without a code, such as 14400, give 0, which
  // keeps the port's speed.
  const Case cases[] = {
      {300, 0x43, 300},     {1200, 0x83, 1200}, {2400, 0xA3, 2400}, {9600, 0xE3, 9600},
      {19200, 0x03, 19200}, {0, 0xA3, 2400},    {600, 0x63, 600},   {4800, 0xC3, 4800},
      {38400, 0x23, 38400}, {14400, 0, 0},      {2401, 0, 0},       {65535, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LineSettingFor(c.baud), c.setting) << c.baud;
    EXPECT_EQ(LineSettingRate(LineSettingFor(c.baud)), c.rate) << c.baud;
  }
}

// Eight data bits need both low bits set. 0xE2 carries the rate bits of 9600 but must still give
// 0, so a setting for seven bits never turns into a rate.
TEST(LineSettingTest, NeverAppliesFewerThanEightDataBits) {
  for (int setting = 0; setting < 256; ++setting) {
    if ((setting & 0x03) != 0x03) {
      EXPECT_EQ(LineSettingRate(setting), 0) << setting;
    }
  }
}

class LineTest : public ::testing::Test, protected TestRun {};

TEST_F(LineTest, DeviceFollowsPortUnlessPortDeviceIsGiven) {
  EXPECT_EQ(PortDeviceName(run.Config), "/dev/ttyS0");
  run.Config.PORT = 2;
  EXPECT_EQ(PortDeviceName(run.Config), "/dev/ttyS2");
  run.Config.PORTDEVICE = "rfc2217://127.0.0.1:7000";
  EXPECT_EQ(PortDeviceName(run.Config), "rfc2217://127.0.0.1:7000");
}

TEST_F(LineTest, PortThatCannotOpenIsNoFossil) {
  fake.ports.refuse = "no such device";
  EXPECT_EQ(
      EndingOf(run, [&] { run.line.OpenPort(run.Platform.ports, PortDeviceName(run.Config)); }),
      kExitNoFossil);
  EXPECT_THAT(fake.display.stream,
              HasSubstr("\r\nTornelle could not Initialize FOSSIL driver.\r\n"));
  EXPECT_THAT(fake.display.stream, HasSubstr("Tornelle is aborting... Please notify the Sysop."));
  EXPECT_THAT(Log(), HasSubstr("! 12-20 14:03 *TN* - ABORTED       - \r\n"
                               "  12-20 14:03 *TN* - ERR : NO FOSSIL\r\n"));
  EXPECT_TRUE(fake.port.dtr_changes().empty());
}

TEST_F(LineTest, HangUpDropsDtrForEighteenTicksAndWaitsAsLongAgain) {
  Open();
  fake.clock.After(Seconds(5), [] {});
  fake.clock.SleepUntil(Seconds(5));
  run.line.HangUp();
  const MonoTime second = TicksToDuration(18);
  const auto& dtr = fake.port.dtr_changes();
  ASSERT_EQ(dtr.size(), 2u);
  EXPECT_FALSE(dtr[0].on);
  EXPECT_EQ(dtr[0].at, Seconds(5));
  EXPECT_TRUE(dtr[1].on);
  EXPECT_EQ(dtr[1].at, Seconds(5) + second);
  EXPECT_EQ(fake.clock.Now(), Seconds(5) + 2 * second);
  EXPECT_TRUE(fake.ports.is_open());
}

// DTR drops once the on-hook command has reached the far end of the line:
// out of the buffer, and through a relay that takes its time, within bounds.
struct DeliveryCase {
  const char* name;
  double released_at;  // < 0: the stalled port never moves again
  double delivery;     // seconds from leaving to arriving at the far end
  MonoTime dtr_drops_at;
  const char* sent;  // before DTR dropped
};

void PrintTo(const DeliveryCase& c, std::ostream* out) { *out << c.name; }

class HangUpDeliveryTest : public ::testing::TestWithParam<DeliveryCase>, protected TestRun {};

TEST_P(HangUpDeliveryTest, DtrDropsOnceTheOnHookCommandHasArrived) {
  const DeliveryCase& c = GetParam();
  Open();
  // The stall comes before the send, so the command sits in the buffer and the whole wait falls to
  // HangUp.
  fake.port.SetStalled(true);
  fake.port.SetDeliveryTime(Seconds(c.delivery));
  if (c.released_at >= 0) {
    fake.port.SetStalledAt(Seconds(c.released_at), false);
  }
  run.line.SendModem("ATH0\r\n");
  run.line.HangUp();
  ASSERT_EQ(fake.port.dtr_changes().size(), 2u);
  EXPECT_EQ(fake.port.dtr_changes()[0].at, c.dtr_drops_at);
  EXPECT_EQ(fake.port.sent(), c.sent);
}

// In the first case the bytes leave at 0.5 s and arrive 0.1 s later, so DTR drops at 0.6 s. The
// last two run into the 5 s limit: one with the bytes still in the buffer, the other with them
// sent but an hour from arriving.
INSTANTIATE_TEST_SUITE_P(
    Lines, HangUpDeliveryTest,
    ::testing::Values(DeliveryCase{"LeavesLateThroughARelay", 0.5, 0.1, Seconds(0.6), "ATH0\r\n"},
                      DeliveryCase{"AtOnceWithoutARelay", 0, 0, MonoTime(0), "ATH0\r\n"},
                      DeliveryCase{"StalledForGood", -1, 0, Seconds(5), ""},
                      DeliveryCase{"NeverArrives", 0, 3600, Seconds(5), "ATH0\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LineTest, HangUpOnALineWithoutModemLinesHasNothingToWaitFor) {
  Open();
  fake.port.SetModemLines(false);
  run.line.HangUp();
  EXPECT_EQ(fake.clock.Now(), MonoTime(0));
  EXPECT_TRUE(fake.port.dtr_changes().empty());
}

TEST_F(LineTest, SetBaudRateAppliesTheChosenSetting) {
  Open();
  run.line.SetLineSetting(LineSettingFor(9600));
  run.line.SetBaudRate();
  run.line.SetLineSetting(LineSettingFor(14400));
  run.line.SetBaudRate();
  // The port gets bits per second, not the setting byte; 14400 has no code, and its 0 is passed on
  // instead of being skipped.
  EXPECT_EQ(fake.port.line_settings(), (std::vector<int>{9600, 0}));
}

TEST_F(LineTest, LocalModeNeverLosesCarrier) {
  Open();
  MakeLocal();
  fake.port.SetCarrier(false);
  EXPECT_EQ(EndingOf(run, [&] { run.line.CheckCarrier(); }), kReturned);
}

TEST_F(LineTest, LostCarrierLogsHangsUpClosesAndEndsWithNine) {
  Open();
  fake.port.SetCarrier(false);
  // With a DialString the log line ends in "at 5551234"; the stall tests set none and expect the
  // name alone.
  run.Call.DialString = "5551234";
  EXPECT_EQ(EndingOf(run, [&] { run.line.CheckCarrier(); }), kExitCarrierLost);
  EXPECT_THAT(fake.display.stream, HasSubstr("Carrier Lost... Aborting."));
  EXPECT_THAT(Log(), HasSubstr("! 12-20 14:03 *TN* - LOST CARRIER  - JOHN DOE at 5551234\r\n"));
  EXPECT_EQ(fake.port.dtr_changes().size(), 2u);
  EXPECT_FALSE(fake.ports.is_open());
}

// Three of the 16 bytes fit; the fourth waits until 2 s, well within the stall limit. DrainOutput
// comes before the check because the last bytes may still be in the buffer when SendModem returns.
TEST_F(LineTest, SendModemDeliversEverythingThroughAFullBuffer) {
  Open();
  fake.port.SetBufferSize(3);
  fake.port.SetStalled(true);
  fake.port.SetStalledAt(Seconds(2), false);
  run.line.SendModem("ATZ\rATDT5551234\r");
  run.line.DrainOutput();
  EXPECT_EQ(fake.port.sent(), "ATZ\rATDT5551234\r");
  EXPECT_EQ(fake.display.stream, "");  // nothing is shown locally
}

// 0xff is the byte that would read as -1, the sign for no input, if it were widened as a signed
// char.
TEST_F(LineTest, ReceiveTakesWhatPeekShowed) {
  Open();
  EXPECT_EQ(run.line.PeekChar(), -1);
  fake.port.Arrive("\xff");
  EXPECT_EQ(run.line.PeekChar(), 0xff);
  EXPECT_EQ(run.line.ReceiveChar(), 0xff);
  EXPECT_EQ(run.line.PeekChar(), -1);
}

// A port that takes nothing for a minute: a remote caller is gone, a local
// run drops the rest of that output and goes on.
struct StallCase {
  const char* name;
  const char* text;
  std::function<void(Run&)> send;
};

void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

class StallTest : public ::testing::TestWithParam<StallCase>, protected TestRun {
 protected:
  // The port takes four bytes and then no more, so "0123456789" stops at its fifth byte.
  void SetUp() override {
    Open();
    fake.port.SetBufferSize(4);
    fake.port.SetStalled(true);
  }
};

TEST_P(StallTest, RemoteRunEndsAsLostCarrierAfterAMinute) {
  EXPECT_EQ(EndingOf(run, [&] { GetParam().send(run); }), kExitCarrierLost);
  ASSERT_FALSE(fake.port.dtr_changes().empty());
  // The upper bound leaves no room for the further 5 s HangUp may give output that does not move:
  // the minute already spent has to be enough.
  EXPECT_GE(fake.port.dtr_changes()[0].at, Seconds(60));
  EXPECT_LT(fake.port.dtr_changes()[0].at, Seconds(61));
  EXPECT_THAT(Log(), HasSubstr("! 12-20 14:04 *TN* - LOST CARRIER  - JOHN DOE\r\n"));
}

TEST_P(StallTest, LocalRunDropsTheRestAndGoesOnWithoutWaitingAgain) {
  MakeLocal();
  EXPECT_EQ(EndingOf(run, [&] { GetParam().send(run); }), kReturned);
  EXPECT_GE(fake.clock.Now(), Seconds(60));
  EXPECT_LT(fake.clock.Now(), Seconds(61));
  // For the rest of the run, what the port does not take at once is dropped.
  const MonoTime stalled = fake.clock.Now();
  // The first call used up the minute and set Stalled, so these must return with the clock
  // standing still.
  for (int again = 0; again < 3; ++again) {
    EXPECT_EQ(EndingOf(run, [&] { GetParam().send(run); }), kReturned);
  }
  EXPECT_EQ(fake.clock.Now(), stalled);
  // Once released, the port sends what its buffer held; text queued by a repeat would show up
  // behind "0123".
  fake.port.SetStalled(false);
  EXPECT_EQ(fake.port.sent(), "0123");  // what the buffer held; the rest is gone
  EXPECT_EQ(Log(), "");
}

TEST_P(StallTest, PortThatMovesAgainInTimeLosesNothing) {
  fake.port.SetStalledAt(Seconds(59), false);
  EXPECT_EQ(EndingOf(run, [&] { GetParam().send(run); }), kReturned);
  run.line.DrainOutput();
  EXPECT_EQ(fake.port.sent(), GetParam().text);
}

// A byte every 25 s: never a minute without progress, though the whole
// output takes far longer than that.
TEST_P(StallTest, PortThatDrainsSlowlyButSteadilyIsNoStall) {
  const std::string text = GetParam().text;
  // For ten bytes the releases fall at 25, 50 and so on to 250 s. Each gap is under the 60 s
  // limit, which has to start afresh whenever a byte moves.
  for (size_t byte = 1; byte <= text.size(); ++byte) {
    fake.clock.At(Seconds(25) * static_cast<int>(byte), [this] { fake.port.Release(1); });
  }
  EXPECT_EQ(EndingOf(run, [&] { GetParam().send(run); }), kReturned);
  run.line.DrainOutput();
  EXPECT_EQ(fake.port.sent(), text);
  EXPECT_GE(fake.clock.Now(), Seconds(25) * static_cast<int>(text.size()));
  EXPECT_FALSE(run.line.Stalled());
  EXPECT_EQ(Log(), "");
}

// The first two senders meet the full buffer partway through their text; the third gets all of it
// in and stalls while waiting for the buffer to empty.
INSTANTIATE_TEST_SUITE_P(
    Senders, StallTest,
    ::testing::Values(
        StallCase{"SendBoth", "0123456789", [](Run& run) { run.dialogue.SendBoth("0123456789"); }},
        StallCase{"SendModem", "0123456789", [](Run& run) { run.line.SendModem("0123456789"); }},
        StallCase{"DrainOutput", "0123",
                  [](Run& run) {
                    run.line.SendModem("0123");  // fills the buffer exactly
                    run.line.DrainOutput();
                  }}),
    [](const ::testing::TestParamInfo<StallCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tornelle
