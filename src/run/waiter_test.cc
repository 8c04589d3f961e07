// The waiter: stop requests from outside (the process's signals on Linux)
// end the run at the next wait or step, each as its ending row says, and a
// hot-key handler is never served inside itself.
#include "run/waiter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/testing/fake_platform.h"
#include "terminal/dialogue.h"
#include "testing/test_run.h"

namespace tornelle {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct StopCase {
  StopRequest request;
  int code;
  std::vector<std::string> log;
};

class StopTest : public ::testing::Test, protected TestRun {
 protected:
  void SetUp() override {
    Open();
    run.Call.DialString = "5551234";
  }
};

class StopRequestTest : public StopTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopRequestTest, EndsTheRunAtTheWaitItArrivesIn) {
  const StopCase& c = GetParam();
  // It arrives while the caller is asked for a line (USERTIMEOUT 60).
  fake.clock.At(Seconds(5), [&] { fake.system.stops.push_back(c.request); });
  EXPECT_EQ(EndingOf(run, [&] { run.dialogue.ReadLine(); }), c.code);
  // Taken at once, then the ending's two seconds of hang-up.
  EXPECT_LT(fake.clock.Now(), Seconds(5) + Seconds(2.1));
  std::string expected;
  for (const std::string& line : c.log) {
    expected += line + "\r\n";
  }
  EXPECT_TRUE(Log().ends_with(expected)) << Log();
  EXPECT_EQ(fake.port.dtr_changes().size(), 2U);  // the line is hung up
  EXPECT_FALSE(fake.ports.is_open());
}

INSTANTIATE_TEST_SUITE_P(
    Requests, StopRequestTest,
    ::testing::Values(
        StopCase{{true, "SIGHUP"}, 9, {"! 12-20 14:03 *TN* - LOST CARRIER  - JOHN DOE at 5551234"}},
        StopCase{{false, "SIGTERM"},
                 1,
                 {"! 12-20 14:03 *TN* - ABORTED       - JOHN DOE at 5551234",
                  "  12-20 14:03 *TN* - ERR : Stopped by SIGTERM"}}),
    [](const auto& info) { return info.param.request.name; });

TEST_F(StopTest, AnOrderToStopTellsTheCallerAndTheOperator) {
  fake.system.stops.push_back({false, "SIGQUIT"});
  EXPECT_EQ(EndingOf(run, [&] { run.waiter.BetweenSteps(); }), kExitStopped);
  EXPECT_THAT(fake.display.stream, HasSubstr("\r\nStopped by SIGQUIT - aborting run.\r\n"));
  EXPECT_THAT(fake.port.sent(),
              HasSubstr("\a\r\nTornelle is aborting... Please notify the Sysop."));
}

// A console that hangs up while the door waits for something else: in a
// local run the caller is gone; a remote caller goes on.
TEST_F(StopTest, AConsoleThatHangsUpEndsOnlyALocalRun) {
  fake.clock.At(Seconds(5), [&] { fake.keyboard.HangUp(); });
  while (fake.clock.Now() < Seconds(10)) {
    run.waiter.WaitPass(Seconds(10));
  }
  MakeLocal();
  EXPECT_EQ(EndingOf(run, [&] { run.waiter.WaitPass(Seconds(20)); }), kExitCarrierLost);
  EXPECT_THAT(Log(), HasSubstr(" *TN* - LOST CARRIER  - JOHN DOE"));
}

TEST_F(StopTest, AStopComesBeforeAHotKeyWaitingAtTheSameStep) {
  ArmHotKeys();
  fake.keyboard.Press(kF1);
  fake.system.stops.push_back({false, "SIGINT"});
  EXPECT_EQ(EndingOf(run, [&] { run.waiter.BetweenSteps(); }), kExitStopped);
  EXPECT_THAT(fake.port.sent(), Not(HasSubstr("Here's")));  // no chat began
}

}  // namespace
}  // namespace tornelle

namespace tornelle {
namespace {

// A handler's own waits serve no hot key, also not once a handler ended
// the run: the next step serves them again.
TEST(WaiterTest, AHotKeyHandlerIsNeverServedInsideItself) {
  FakePlatform fake;
  Screen screen;
  Waiter waiter(fake.clock, fake.display, fake.system, screen);
  int calls = 0, depth = 0, deepest = 0;
  waiter.ArmHotKeys([&] {
    ++calls;
    deepest = std::max(deepest, ++depth);
    waiter.WaitPass(fake.clock.Now() + Seconds(1));
    --depth;
    if (calls == 2) {
      throw RunEnded(Ending::kCarrierLost);
    }
  });
  waiter.BetweenSteps();
  EXPECT_THROW(waiter.BetweenSteps(), RunEnded);
  waiter.BetweenSteps();
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(deepest, 1);
}

}  // namespace
}  // namespace tornelle
