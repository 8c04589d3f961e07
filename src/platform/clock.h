// The clock: monotonic time for every wait, and the local date and time of
// day for the log, the call window and the duplicate-number record.
//
// The door never sleeps or polls on its own: timed pauses go through
// SleepUntil, and waiting loops block in WaitForActivity between passes, so
// a virtual clock in tests can jump straight to the next event.
#ifndef TORNELLE_PLATFORM_CLOCK_H_
#define TORNELLE_PLATFORM_CLOCK_H_

#include <chrono>
#include <cstdint>

namespace tornelle {

/// Monotonic time since an arbitrary start, in nanoseconds.
using MonoTime = std::chrono::nanoseconds;

/// The PC clock ticks 18.2 times per second.
inline constexpr double kTicksPerSecond = 18.2;

/// The duration of `ticks` PC clock ticks.
inline MonoTime TicksToDuration(uint32_t ticks) {
  return MonoTime(static_cast<int64_t>(ticks * (1e9 / kTicksPerSecond)));
}

/// Local wall-clock date and time of day.
struct LocalTime {
  int year = 2000;  ///< four digits
  int month = 1;    ///< 1-12
  int day = 1;      ///< 1-31
  int hour = 0;     ///< 0-23
  int minute = 0;   ///< 0-59
  int second = 0;   ///< 0-59
  bool operator==(const LocalTime&) const = default;
};

class Clock {
 public:
  virtual ~Clock() = default;
  /// Monotonic now; never goes back, also across midnight.
  virtual MonoTime Now() = 0;
  /// The local date and time of day now.
  virtual LocalTime Local() = 0;
  /// Sleeps until `until` on the monotonic clock. Nothing else is served.
  virtual void SleepUntil(MonoTime until) = 0;
  /// Blocks until input may be waiting on a watched source (port,
  /// keyboard) or until `deadline`, whichever comes first. May return early;
  /// callers check what they wait for again after it returns.
  virtual void WaitForActivity(MonoTime deadline) = 0;
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_CLOCK_H_
