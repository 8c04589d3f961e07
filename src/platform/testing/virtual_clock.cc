/*
 * Keeps a time that moves only when someone waits, and runs scheduled events on the way. Both
 * kinds of wait end in AdvanceTo, which steps from event to event, setting now_ to each event's
 * time before running it. It throws VirtualTimeExceeded when the target is past the limit or when
 * too many waits in a row leave time standing.
 */
#include "platform/testing/virtual_clock.h"

#include <algorithm>
#include <chrono>

namespace tornelle {

VirtualClock::VirtualClock(LocalTime local) : local_origin_(local) {}

LocalTime VirtualClock::Local() {
  using namespace std::chrono;
  const LocalTime& o = local_origin_;
  sys_days day = year_month_day{year{o.year}, month{static_cast<unsigned>(o.month)},
                                std::chrono::day{static_cast<unsigned>(o.day)}};
  sys_seconds start = day + hours{o.hour} + minutes{o.minute} + seconds{o.second};
  // Whole seconds since the origin was set are added, and the calendar types handle the carry:
  // 23:59:50 plus 15 s gives 00:00:05 on the next day.
  sys_seconds t = start + duration_cast<seconds>(now_ - local_origin_mono_);
  sys_days t_day = floor<days>(t);
  year_month_day ymd{t_day};
  hh_mm_ss hms{t - t_day};
  return LocalTime{static_cast<int>(ymd.year()),
                   static_cast<int>(static_cast<unsigned>(ymd.month())),
                   static_cast<int>(static_cast<unsigned>(ymd.day())),
                   static_cast<int>(hms.hours().count()),
                   static_cast<int>(hms.minutes().count()),
                   static_cast<int>(hms.seconds().count())};
}

void VirtualClock::SetLocal(LocalTime local) {
  local_origin_ = local;
  local_origin_mono_ = now_;
}

void VirtualClock::At(MonoTime at, std::function<void()> event) {
  events_.emplace(std::max(at, now_), std::move(event));
}

void VirtualClock::RunDueEvents() {
  while (!events_.empty() && events_.begin()->first <= now_) {
    // Taken out before it runs, so the event may itself call At.
    auto event = std::move(events_.begin()->second);
    events_.erase(events_.begin());
    event();
  }
}

void VirtualClock::AdvanceTo(MonoTime target) {
  ++waits_;
  if (target > limit_) {
    throw VirtualTimeExceeded("virtual time passed its limit: the door hangs");
  }
  // A loop that waits again and again without time moving on spins for ever.
  standstill_waits_ = target > now_ ? 0 : standstill_waits_ + 1;
  if (standstill_waits_ > 1000000) {
    throw VirtualTimeExceeded("the door waits without time passing");
  }
  // Events due on the way fire in order, each at its own time.
  while (!events_.empty() && events_.begin()->first <= target) {
    now_ = std::max(now_, events_.begin()->first);
    RunDueEvents();
  }
  now_ = std::max(now_, target);
  RunDueEvents();
}

void VirtualClock::SleepUntil(MonoTime until) { AdvanceTo(until); }

void VirtualClock::WaitForActivity(MonoTime deadline) {
  MonoTime target = deadline;
  if (!events_.empty()) {
    // Aims at the next event if that is earlier: with a deadline of 10 s and an event at 4 s, the
    // wait goes to 4 s.
    target = std::min(target, events_.begin()->first);
  }
  AdvanceTo(target);
}

}  // namespace tornelle
