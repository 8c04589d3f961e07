/*
 * Checks that the call-back goes on only when the first caller's carrier is gone. A table of lines
 * runs EnsureLineReleased against a modem that ignores DTR, and compares the ending, the bytes
 * sent and the time taken. The last test follows a line that never lets go through to the log, the
 * notices and the closed port.
 */
#include "modem/modem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "testing/call_test_fixture.h"

namespace tornelle {
namespace {

using LineReleaseEndingTest = CallFixture;

// A modem that ignores DTR: with `honours_escape` it leaves the call for
// its command state on "+++" with a second of silence on both sides, and
// hangs up on the next command line; otherwise it passes everything on.
class DtrDeafModem {
 public:
  DtrDeafModem(FakePort& port, VirtualClock& clock, bool honours_escape)
      : port_(port), clock_(clock), honours_escape_(honours_escape) {
    // The port calls back for every byte sent. The callback holds this object's address, so the
    // object must stay in place while bytes are sent.
    port_.on_sent = [this](uint8_t byte) { Take(static_cast<char>(byte)); };
  }

 private:
  void Take(char c) {
    const MonoTime now = clock_.Now();
    const bool quiet_before = now - last_ >= Seconds(1);
    last_ = now;
    // After the escape, a CR at least a second later drops carrier, whatever the command says. The
    // door's guard of 1.5 s satisfies this.
    if (escaped_at_ && now - *escaped_at_ >= Seconds(1) && c == '\r') {
      port_.SetCarrier(false);
      return;
    }
    // The first "+" counts only after a second of silence, the next ones only directly behind
    // another "+". Any other byte starts the count again.
    pluses_ = c == '+' && (pluses_ > 0 || quiet_before) ? pluses_ + 1 : 0;
    if (honours_escape_ && pluses_ == 3) {
      escaped_at_ = now;
    }
  }

  FakePort& port_;
  VirtualClock& clock_;
  bool honours_escape_;
  MonoTime last_{0};
  int pluses_ = 0;
  std::optional<MonoTime> escaped_at_;
};

struct ReleaseCase {
  const char* name;
  bool local;
  double carrier_drops_at;  // < 0: not by itself
  bool honours_escape;
  const char* onhook;
  int code;
  const char* sent;  // before the ending's own notice
  // Compared only when the call returns; a case that ends the run leaves it empty.
  MonoTime ends_at;
};

// Lets GoogleTest name the case in its messages instead of dumping the bytes of the struct.
void PrintTo(const ReleaseCase& c, std::ostream* out) { *out << c.name; }

class LineReleaseTest : public CallFixture, public testing::WithParamInterface<ReleaseCase> {};

TEST_P(LineReleaseTest, CarrierMustGoAfterTheHangUp) {
  const ReleaseCase& c = GetParam();
  if (c.local) {
    SetBaudRate(0);
  }
  // Carrier is up in local mode too, so the return at time 0 there shows that it is not looked at.
  fake.port.SetCarrier(true);
  if (c.carrier_drops_at >= 0) {
    fake.port.SetCarrierAt(Seconds(c.carrier_drops_at), false);
  }
  DtrDeafModem modem(fake.port, fake.clock, c.honours_escape);
  run.Config.ONHOOK = c.onhook;

  EXPECT_EQ(EndingOf(run, [&] { DoorModem().EnsureLineReleased(); }), c.code);
  // Compares the beginning only, because an ending sends its own notice behind these bytes.
  EXPECT_EQ(fake.port.sent().substr(0, std::string(c.sent).size()), c.sent);
  if (c.code == kReturned) {
    EXPECT_EQ(fake.port.sent(), c.sent);
    EXPECT_EQ(fake.clock.Now(), c.ends_at);
    // EnsureLineReleased leaves DTR alone; the hang-up before it belongs to ClearLine.
    EXPECT_TRUE(fake.port.dtr_changes().empty());
  }
}

// The escape: 1.5 s of silence, "+++", 1.5 s, the on-hook command; then
// carrier may take 3 s to go.
const MonoTime kEscape = Seconds(3);

// Where the escape works, the time is 6 s: 3 s waiting for carrier to go by itself and 3 s for the
// escape. Carrier falls with the on-hook command, so the second wait takes no time. "ATH" differs
// from the built-in "ATH0" to show that the configured command is the one sent.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineReleaseTest,
    testing::Values(ReleaseCase{"HonoursDtr", false, 0, false, "ATH0", kReturned, "", MonoTime(0)},
                    ReleaseCase{"CarrierGoesAMomentLater", false, 1, false, "ATH0", kReturned, "",
                                Seconds(1)},
                    ReleaseCase{"IgnoresDtrButNotTheEscape", false, -1, true, "ATH0", kReturned,
                                "+++ATH0\r\n", Seconds(3) + kEscape},
                    ReleaseCase{"NoOnHookCommandConfigured", false, -1, true, "", kReturned,
                                "+++ATH0\r\n", Seconds(3) + kEscape},
                    ReleaseCase{"TheConfiguredOnHookCommand", false, -1, true, "ATH", kReturned,
                                "+++ATH\r\n", Seconds(3) + kEscape},
                    ReleaseCase{"KeepsTheCallThroughEverything",
                                false,
                                -1,
                                false,
                                "ATH0",
                                kExitLineNotHungUp,
                                "+++ATH0\r\n",
                                {}},
                    ReleaseCase{"LocalModeHasNoCallerToDrop", true, -1, false, "ATH0", kReturned,
                                "", MonoTime(0)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LineReleaseEndingTest, ALineThatKeepsItsCarrierEndsTheRunWithTheAbortLines) {
  fake.port.SetCarrier(true);
  EXPECT_EQ(EndingOf(run, [&] { DoorModem().EnsureLineReleased(); }), kExitLineNotHungUp);
  // The expected lines carry no date or time, only the marker and what follows the stamp.
  EXPECT_EQ(LogLines(),
            (std::vector<std::string>{"! *TN* - ABORTED       - JOHN DOE at 5551234",
                                      "  *TN* - ERR : the line did not hang up (carrier stayed)"}));
  // The escape is tried once, and the abort notice follows on the same line.
  EXPECT_EQ(fake.port.sent(),
            "+++ATH0\r\n\a\r\nTornelle is aborting... Please notify the Sysop.\r\n");
  EXPECT_NE(Local().find("The line did not hang up - aborting run."), std::string::npos);
  ASSERT_EQ(fake.port.dtr_changes().size(), 2u) << "hung up once more on the way out";
  EXPECT_FALSE(fake.ports.is_open());
}

}  // namespace
}  // namespace tornelle
