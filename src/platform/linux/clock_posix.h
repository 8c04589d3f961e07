// The real clock for Linux: CLOCK_MONOTONIC for every wait and the local
// time zone for the date and time of day. WaitForActivity blocks in poll()
// on the sources that asked to be watched (the serial port, the keyboard),
// so a door waiting for its caller uses next to no processor time.
#ifndef TORNELLE_PLATFORM_LINUX_CLOCK_POSIX_H_
#define TORNELLE_PLATFORM_LINUX_CLOCK_POSIX_H_

#include <vector>

#include "platform/clock.h"
#include "platform/pollable.h"

namespace tornelle {

class RealClock : public Clock {
 public:
  /// The longest single wait, so carrier is read again on devices that do
  /// not signal its changes.
  static constexpr MonoTime kMaxWait = std::chrono::milliseconds(50);

  MonoTime Now() override;
  LocalTime Local() override;
  void SleepUntil(MonoTime until) override;
  void WaitForActivity(MonoTime deadline) override;

  /// Adds a source to the set WaitForActivity polls; a second Watch of the
  /// same source does nothing.
  void Watch(Pollable* source);
  /// Removes a source; does nothing when it was not watched.
  void Unwatch(Pollable* source);

 private:
  std::vector<Pollable*> watched_;
};

/// Keeps a source watched by a clock for as long as it lives. A null clock
/// watches nothing (drivers built in tests without a clock).
class PollRegistration {
 public:
  PollRegistration(RealClock* clock, Pollable* source);
  ~PollRegistration();
  PollRegistration(const PollRegistration&) = delete;
  PollRegistration& operator=(const PollRegistration&) = delete;

 private:
  RealClock* clock_;
  Pollable* source_;
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_LINUX_CLOCK_POSIX_H_
