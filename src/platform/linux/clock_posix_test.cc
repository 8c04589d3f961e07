/*
 * Tests the real clock in real time, with a pipe as the watched source and the system's own time
 * functions as the reference. PipeSource records the reports it gets, so a test can tell how often
 * a wait called it and with which events. Time limits are one-sided, so that a slow machine does
 * not fail them.
 */
#include "platform/linux/clock_posix.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace tornelle {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A pipe's read end, counting what the clock reported.
class PipeSource : public Pollable {
 public:
  PipeSource() { EXPECT_EQ(pipe(fds_), 0); }
  ~PipeSource() override {
    close(fds_[0]);
    close(fds_[1]);
  }
  int PollFd() const override { return fds_[0]; }
  short PollEvents() const override { return POLLIN; }
  void OnPolled(short revents) override {
    ++calls;
    last_revents = revents;
  }
  // gtest's ASSERT macros return from the function on failure, so it has to return void.
  void MakeReadable() { ASSERT_EQ(write(fds_[1], "x", 1), 1); }

  int calls = 0;
  // Starts at -1, so a report of zero events differs from no report at all.
  short last_revents = -1;

 private:
  int fds_[2];
};

TEST(RealClockTest, WaitReturnsOnAReadableSourceBeforeItsDeadline) {
  RealClock clock;
  PipeSource source;
  clock.Watch(&source);
  // The byte is in the pipe before the wait begins, so poll finds it at once.
  source.MakeReadable();
  MonoTime deadline = clock.Now() + seconds(30);
  clock.WaitForActivity(deadline);
  EXPECT_LT(clock.Now(), deadline);
  EXPECT_EQ(source.calls, 1);
  EXPECT_TRUE(source.last_revents & POLLIN);
}

TEST(RealClockTest, WaitWithoutADeadlineLastsUntilASourceIsReadable) {
  RealClock clock;
  PipeSource source;
  clock.Watch(&source);
  std::thread writer([&] {
    std::this_thread::sleep_for(milliseconds(100));
    source.MakeReadable();
  });
  clock.WaitForActivity(MonoTime::max());
  writer.join();
  EXPECT_EQ(source.calls, 1);
  EXPECT_TRUE(source.last_revents & POLLIN);
}

TEST(RealClockTest, WaitWithNothingReadyReportsZeroAndUnwatchStopsReports) {
  RealClock clock;
  PipeSource source;
  clock.Watch(&source);
  clock.Watch(&source);  // twice is once
  // The pipe is empty, so the wait times out. One call shows both that a timeout is reported and
  // that the second Watch added nothing.
  clock.WaitForActivity(clock.Now() + milliseconds(1));
  EXPECT_EQ(source.calls, 1);
  EXPECT_EQ(source.last_revents, 0);
  clock.Unwatch(&source);
  // The deadline has already passed, yet a watched source would still be polled and called once,
  // so an unchanged count proves the removal.
  clock.WaitForActivity(clock.Now());
  EXPECT_EQ(source.calls, 1);
}

TEST(RealClockTest, SleepUntilDoesNotReturnEarly) {
  RealClock clock;
  MonoTime until = clock.Now() + milliseconds(30);
  clock.SleepUntil(until);
  // Now and SleepUntil use the same monotonic clock, so no tolerance is needed.
  EXPECT_GE(clock.Now(), until);
  clock.SleepUntil(clock.Now() - seconds(1));  // a past time returns at once
}

TEST(RealClockTest, LocalTimeIsPlausible) {
  LocalTime now = RealClock().Local();
  EXPECT_GE(now.year, 2000);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_GE(now.day, 1);
  EXPECT_LE(now.day, 31);
  EXPECT_LE(now.hour, 23);
  EXPECT_LE(now.second, 59);
}

// The date and time of day in a zone thirteen hours ahead of UTC, where
// the local date differs from the UTC one for half of every day, against
// the system's own conversion.
TEST(RealClockTest, LocalTimeIsTheSystemsLocalTime) {
  const char* old_zone = getenv("TZ");
  // Copied, because setenv may invalidate the text getenv returned; old_zone itself is later only
  // tested for null.
  const std::string saved = old_zone ? old_zone : "";
  // POSIX zone strings count hours west of UTC, so -13 means thirteen hours ahead.
  setenv("TZ", "<+13>-13", 1);
  tzset();
  LocalTime local;
  time_t now;
  // Tries again if the second turned, so that now and local name the same second.
  do {
    now = time(nullptr);
    local = RealClock().Local();
  } while (time(nullptr) != now);  // the second did not turn meanwhile
  // Restores the zone for the tests that follow; a variable that was unset is unset again, not
  // left empty.
  if (old_zone) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  // Shifting the time and reading it as UTC gives the expected local time without the zone
  // setting: 12:00 UTC becomes 01:00 on the next day.
  const time_t ahead = now + 13 * 3600;
  tm expected{};
  gmtime_r(&ahead, &expected);
  EXPECT_EQ(local.year, expected.tm_year + 1900);
  EXPECT_EQ(local.month, expected.tm_mon + 1);
  EXPECT_EQ(local.day, expected.tm_mday);
  EXPECT_EQ(local.hour, expected.tm_hour);
  EXPECT_EQ(local.minute, expected.tm_min);
  EXPECT_EQ(local.second, expected.tm_sec);
}

}  // namespace
}  // namespace tornelle
