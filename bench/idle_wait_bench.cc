// The door waiting at the menu for a caller who types nothing, watched from
// outside: the real program on a pseudo-terminal and on a loopback RFC 2217
// port, all the runs of both side by side. Over the wait (30 s from a
// moment after the prompt came) it is sampled twice: its processor time
// from its CPU-time clock, and its wake-ups as the voluntary context
// switches of all its threads in /proc/PID/task/*/status (each time it went
// to sleep it had woken before). Goal: at most one wake-up a second and
// 0.0003 of a core.
//
// Environment: TORNELLE_BENCH_WAIT_SECONDS (the wait, default 30; 10 with
// BENCH_QUICK).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench/door_process.h"
#include "bench/settings.h"
#include "bench/spread.h"
#include "bench/summary.h"
#include "run/ending.h"

namespace tornelle::bench {
namespace {

using Steady = std::chrono::steady_clock;

constexpr double kWakeUpsGoal = 1;         // a second
constexpr double kProcessorGoal = 0.0003;  // of one core
// The door has drawn and drained its prompt by then, and waits.
constexpr auto kSettle = std::chrono::milliseconds(200);

struct Sample {
  Steady::time_point at;
  std::chrono::nanoseconds cpu{0};
  long switches = 0;
};

std::optional<Sample> SampleOf(ChildProcess& process) {
  Sample sample;
  sample.at = Steady::now();
  std::optional<std::chrono::nanoseconds> cpu = process.CpuTime();
  std::optional<long> switches = process.VoluntarySwitches();
  if (!cpu || !switches) {
    return std::nullopt;
  }
  sample.cpu = *cpu;
  sample.switches = *switches;
  return sample;
}

struct Waiter {
  int kind = 0;
  std::unique_ptr<FarEnd> far_end;
  std::unique_ptr<DoorProcess> door;
  Sample start;
  double wake_ups = 0;   // a second
  double processor = 0;  // share of one core
};

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

void AddFigures(benchmark::State& state, const std::vector<Waiter>& waiters, int kind,
                double seconds) {
  std::vector<double> wake_ups, processor;
  for (const Waiter& w : waiters) {
    if (w.kind == kind) {
      wake_ups.push_back(w.wake_ups);
      processor.push_back(w.processor);
    }
  }
  const std::string transport = kind == 0 ? "pty" : "rfc2217";
  const std::string name = "idle at the menu " + Format("%.0f", seconds) + " s, " + transport;
  Spread wake = SpreadOf(wake_ups);
  std::vector<double> wake_ratio;
  for (double w : wake_ups) {
    wake_ratio.push_back(w / kWakeUpsGoal);
  }
  AddFigure({Section::kIdleWait, name + ": wake-ups a second", FormatSpread(wake, "%.2f"),
             Format("%.0f limit", kWakeUpsGoal), FormatSpread(SpreadOf(wake_ratio), "%.2f"),
             "<= 1 a second", wake.median <= kWakeUpsGoal});
  Spread share = SpreadOf(processor);
  std::vector<double> share_ratio;
  for (double p : processor) {
    share_ratio.push_back(p / kProcessorGoal);
  }
  AddFigure({Section::kIdleWait, name + ": share of a core", FormatSpread(share, "%.5f"),
             Format("%.4f limit", kProcessorGoal), FormatSpread(SpreadOf(share_ratio), "%.2f"),
             "<= 0.0003 of a core", share.median <= kProcessorGoal});
  state.counters[transport + "_wakeups_per_s"] = wake.median;
  state.counters[transport + "_core_share"] = share.median;
}

void BM_IdleAtMenu(benchmark::State& state) {
  const double seconds = EnvNumber("TORNELLE_BENCH_WAIT_SECONDS", QuickMode() ? 10 : 30);
  const auto window =
      std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(seconds));
  const std::string timeout =
      "USERTIMEOUT " + std::to_string(static_cast<int>(seconds) + 60) + "\r\n";
  for (auto _ : state) {
    std::vector<Waiter> waiters(2 * Runs());
    for (size_t i = 0; i < waiters.size(); ++i) {
      Waiter& w = waiters[i];
      w.kind = static_cast<int>(i % 2);
      w.far_end = FarEnd::OfKind(w.kind);
      std::string error;
      if (w.far_end) {
        w.door = DoorProcess::Start(*w.far_end, timeout, &error);
      }
      if (!w.door) {
        return state.SkipWithError(("the door did not start: " + error).c_str());
      }
    }
    for (Waiter& w : waiters) {
      if (!w.door->Await(kMenuPrompt, std::chrono::seconds(30))) {
        return state.SkipWithError("the menu did not come");
      }
    }
    std::this_thread::sleep_for(kSettle);
    for (Waiter& w : waiters) {
      std::optional<Sample> start = SampleOf(w.door->process());
      if (!start) {
        return state.SkipWithError("the door ended at the menu");
      }
      w.start = *start;
    }
    for (Waiter& w : waiters) {
      std::this_thread::sleep_until(w.start.at + window);
      std::optional<Sample> end = SampleOf(w.door->process());
      if (!end) {
        return state.SkipWithError("the door ended at the menu");
      }
      const double wall = std::chrono::duration<double>(end->at - w.start.at).count();
      w.wake_ups = static_cast<double>(end->switches - w.start.switches) / wall;
      w.processor = std::chrono::duration<double>(end->cpu - w.start.cpu).count() / wall;
    }
    for (Waiter& w : waiters) {
      std::string error;
      if (!w.door->Answer("A") || !EndedWith(*w.door, kExitUserAbort, &error)) {
        return state.SkipWithError(("the menu did not take the abort: " + error).c_str());
      }
    }
    state.SetIterationTime(seconds);
    for (int kind = 0; kind < 2; ++kind) {
      AddFigures(state, waiters, kind, seconds);
    }
  }
}
BENCHMARK(BM_IdleAtMenu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tornelle::bench
