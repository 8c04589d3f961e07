// A clock for tests: time stands still until the door waits, and then jumps
// straight to the next scheduled event or the deadline, so a whole call with
// its pauses runs in milliseconds. Events (a byte arriving, carrier
// dropping, a key pressed) are scheduled at virtual times.
#ifndef TORNELLE_PLATFORM_TESTING_VIRTUAL_CLOCK_H_
#define TORNELLE_PLATFORM_TESTING_VIRTUAL_CLOCK_H_

#include <functional>
#include <map>
#include <stdexcept>

#include "platform/clock.h"

namespace tornelle {

/// Thrown when virtual time passes the clock's limit: the door would hang.
class VirtualTimeExceeded : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class VirtualClock : public Clock {
 public:
  /// Starts at monotonic time 0 and at `local` on the wall clock.
  explicit VirtualClock(LocalTime local = {2026, 12, 20, 14, 3, 0});

  MonoTime Now() override { return now_; }
  LocalTime Local() override;
  void SleepUntil(MonoTime until) override;
  void WaitForActivity(MonoTime deadline) override;

  /// Runs `event` when virtual time reaches `at` (at once if it has).
  void At(MonoTime at, std::function<void()> event);
  /// Runs `event` `delay` from now.
  void After(MonoTime delay, std::function<void()> event) { At(now_ + delay, std::move(event)); }
  /// From now on the wall clock reads `local` (the monotonic clock goes on).
  void SetLocal(LocalTime local);
  /// Virtual time after which waiting throws VirtualTimeExceeded.
  void SetLimit(MonoTime limit) { limit_ = limit; }

  /// Number of SleepUntil and WaitForActivity calls so far.
  long waits() const { return waits_; }

 private:
  void AdvanceTo(MonoTime target);
  void RunDueEvents();

  MonoTime now_{0};
  MonoTime local_origin_mono_{0};
  LocalTime local_origin_;
  std::multimap<MonoTime, std::function<void()>> events_;
  MonoTime limit_ = std::chrono::hours(24);
  long waits_ = 0;
  long standstill_waits_ = 0;
};

/// Seconds as a monotonic duration.
inline MonoTime Seconds(double s) { return MonoTime(static_cast<int64_t>(s * 1e9)); }

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_TESTING_VIRTUAL_CLOCK_H_
