/*
 * Provides monotonic time, local time, sleeps and waits on watched sources through Linux system
 * calls. A wait lets the sources prepare, blocks in poll and then reports to each source that is
 * still watched, with zero events if it had none. The clock holds plain pointers, so a source must
 * be unwatched before it is destroyed, and a clock must outlive its registrations.
 */
#include "platform/linux/clock_posix.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

namespace tornelle {
namespace {

MonoTime FromTimespec(const timespec& ts) {
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

timespec ToTimespec(MonoTime t) {
  // A negative time would give a negative tv_nsec, which clock_nanosleep rejects; zero is already
  // past and ends the sleep at once.
  if (t.count() < 0) {
    t = MonoTime(0);
  }
  timespec ts;
  ts.tv_sec = static_cast<time_t>(t.count() / 1'000'000'000);
  ts.tv_nsec = static_cast<long>(t.count() % 1'000'000'000);
  return ts;
}

// poll() counts milliseconds; round up so a wait never ends just short of
// its deadline and spins through zero-length polls.
int TimeoutMillis(MonoTime remaining) {
  if (remaining.count() <= 0) {
    return 0;
  }
  // With 30 s left this gives 50 ms, with 1.2 ms left it gives 2. The cap also keeps the cast to
  // int in range.
  remaining = std::min(remaining, RealClock::kMaxWait);
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(remaining);
  return static_cast<int>(ms.count());
}

}  // namespace

MonoTime RealClock::Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return FromTimespec(ts);
}

LocalTime RealClock::Local() {
  time_t now = time(nullptr);
  tm parts{};
  localtime_r(&now, &parts);
  LocalTime local;
  local.year = parts.tm_year + 1900;
  local.month = parts.tm_mon + 1;
  local.day = parts.tm_mday;
  local.hour = parts.tm_hour;
  local.minute = parts.tm_min;
  local.second = std::min(parts.tm_sec, 59);  // a leap second reads as :59
  return local;
}

void RealClock::SleepUntil(MonoTime until) {
  // Loops over a copy, so a source may change the watched set from BeforeBlocking.
  for (Pollable* source : std::vector<Pollable*>(watched_)) {
    source->BeforeBlocking();
  }
  timespec ts = ToTimespec(until);
  // The deadline is absolute, so going back to sleep after a signal does not lengthen the pause.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

void RealClock::WaitForActivity(MonoTime deadline) {
  // Copy the set: a source may unwatch itself (or another) while polled.
  std::vector<Pollable*> sources = watched_;
  for (Pollable* source : sources) {
    source->BeforeBlocking();
  }
  std::vector<pollfd> fds;
  // Maps each source to its entry in fds; -1 marks a source without a descriptor, which is not
  // polled but still gets its OnPolled call.
  std::vector<int> slot(sources.size(), -1);
  for (size_t i = 0; i < sources.size(); ++i) {
    int fd = sources[i]->PollFd();
    if (fd < 0) {
      continue;
    }
    slot[i] = static_cast<int>(fds.size());
    fds.push_back(pollfd{fd, sources[i]->PollEvents(), 0});
  }
  int ready = poll(fds.data(), fds.size(), TimeoutMillis(deadline - Now()));
  for (size_t i = 0; i < sources.size(); ++i) {
    // An earlier OnPolled may have unwatched this source and even destroyed it, so only the
    // pointer is compared before it is used.
    if (std::find(watched_.begin(), watched_.end(), sources[i]) == watched_.end()) {
      continue;
    }
    // When poll times out or a signal interrupts it, the events count as zero.
    short revents = (ready > 0 && slot[i] >= 0) ? fds[slot[i]].revents : 0;
    sources[i]->OnPolled(revents);
  }
}

void RealClock::Watch(Pollable* source) {
  if (std::find(watched_.begin(), watched_.end(), source) == watched_.end()) {
    watched_.push_back(source);
  }
}

void RealClock::Unwatch(Pollable* source) {
  watched_.erase(std::remove(watched_.begin(), watched_.end(), source), watched_.end());
}

PollRegistration::PollRegistration(RealClock* clock, Pollable* source)
    : clock_(clock), source_(source) {
  if (clock_ != nullptr) {
    clock_->Watch(source_);
  }
}

PollRegistration::~PollRegistration() {
  if (clock_ != nullptr) {
    clock_->Unwatch(source_);
  }
}

}  // namespace tornelle
