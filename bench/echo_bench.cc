// Echo at the menu: the real door reading the caller's line on a
// pseudo-terminal and on a loopback RFC 2217 port, beside a raw echo
// program (`cat` with the same transport as its input and output) in the
// same run. The far end types a letter and a backspace by turns, so the
// line never fills, and times each byte until its echo is back. The far end
// and the echoing program run on processors of their own. Then, untimed,
// strace counts the system calls of each for more keys.
//
// Environment: TORNELLE_BENCH_ECHOES (keys a run, default 1000),
// TORNELLE_BENCH_COUNTED_KEYS (keys whose system calls are counted, 200).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench/door_process.h"
#include "bench/processors.h"
#include "bench/settings.h"
#include "bench/spread.h"
#include "bench/summary.h"
#include "bench/system_calls.h"
#include "run/ending.h"

namespace tornelle::bench {
namespace {

using Steady = std::chrono::steady_clock;

// The door has purged its input and waits for the line by then.
constexpr auto kSettle = std::chrono::milliseconds(200);
// The goals over RFC 2217: the door's median echo against the raw echo's,
// and its system calls a key.
constexpr double kRfc2217EchoGoal = 1.1;
constexpr double kCallsAKeyGoal = 4;
// Between the keys whose system calls are counted.
constexpr auto kTypistGap = std::chrono::milliseconds(2);

struct Latency {
  double median_us = 0;
  double p99_us = 0;
};

// Times `echoes` keys through the far end, each typed `gap` after the
// last echo came; nothing when an echo was lost.
std::optional<Latency> EchoTimes(FarEnd& far_end, int echoes,
                                 std::chrono::microseconds gap = std::chrono::microseconds(0)) {
  std::vector<double> micros;
  for (int i = 0; i < echoes; ++i) {
    if (gap.count() > 0) {
      std::this_thread::sleep_for(gap);
    }
    const Steady::time_point sent = Steady::now();
    if (!far_end.Send(i % 2 == 0 ? "A" : "\b") ||
        far_end.ReadData(1, std::chrono::seconds(1)) != 1) {
      return std::nullopt;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(Steady::now() - sent).count());
  }
  std::sort(micros.begin(), micros.end());
  return Latency{micros[micros.size() / 2], micros[micros.size() * 99 / 100]};
}

// The system calls `pid` makes a key while the far end types `keys` more
// (an even number, so the line is as empty as before); nothing on failure.
// The keys come as a typist's do, each a while after the last echo: the
// traced program, slowed down, has gone back to its wait by then, where
// keys typed at once would find it still busy with the last one.
std::optional<double> CallsAKey(pid_t pid, FarEnd& far_end, int keys, std::string* error) {
  std::unique_ptr<SystemCallCount> count = SystemCallCount::Attach(pid, error);
  if (!count) {
    return std::nullopt;
  }
  const bool echoed = EchoTimes(far_end, keys, kTypistGap).has_value();
  const std::optional<long> calls = count->Stop();
  if (!echoed || !calls) {
    *error = echoed ? "strace counted nothing" : "an echo was lost while traced";
    return std::nullopt;
  }
  return static_cast<double>(*calls) / keys;
}

struct EchoRun {
  Latency latency;
  double calls_a_key = 0;
};

// The raw echo: `cat` reading and writing the transport.
std::optional<EchoRun> RawEcho(FarEnd& far_end, int echoes, int counted, std::string* error) {
  int fd = far_end.OpenRawSide();
  if (fd < 0) {
    *error = "no raw side";
    return std::nullopt;
  }
  SpawnOptions options;
  options.argv = {"/bin/cat"};
  options.stdin_fd = fd;
  options.stdout_fd = fd;
  options.cpu = SenderCpu();
  std::unique_ptr<ChildProcess> cat = ChildProcess::Spawn(options, error);
  close(fd);
  if (!cat) {
    return std::nullopt;
  }
  std::this_thread::sleep_for(kSettle);
  far_end.Discard();
  std::optional<Latency> latency = EchoTimes(far_end, echoes);
  if (!latency) {
    *error = "cat lost an echo";
    return std::nullopt;
  }
  std::optional<double> calls = CallsAKey(cat->pid(), far_end, counted, error);
  if (!calls) {
    return std::nullopt;
  }
  return EchoRun{*latency, *calls};  // cat is killed as it goes
}

std::vector<double> Ratios(const std::vector<double>& door, const std::vector<double>& raw) {
  std::vector<double> ratios;
  for (size_t i = 0; i < door.size() && i < raw.size(); ++i) {
    ratios.push_back(raw[i] > 0 ? door[i] / raw[i] : 0);
  }
  return ratios;
}

// `goal_us` 0: no goal in microseconds; `goal_ratio` 0: none against raw.
void AddLatencyFigure(const std::string& name, const std::vector<double>& door,
                      const std::vector<double>& raw, double goal_us, double goal_ratio) {
  Spread spread = SpreadOf(door);
  Spread ratio = SpreadOf(Ratios(door, raw));
  Figure figure{Section::kEcho,
                name,
                FormatSpread(spread, "%.0f", "us"),
                FormatSpread(SpreadOf(raw), "%.0f", "us") + " raw",
                FormatSpread(ratio, "%.2f"),
                "",
                std::nullopt};
  if (goal_ratio > 0) {
    char goal[32];
    std::snprintf(goal, sizeof goal, "<= %.1f x raw", goal_ratio);
    figure.goal = goal;
    figure.met = ratio.median <= goal_ratio;
  } else if (goal_us > 0) {
    figure.goal = "< " + std::to_string(static_cast<int>(goal_us)) + " us";
    figure.met = spread.median < goal_us;
  }
  AddFigure(figure);
}

// `goal` 0: none.
void AddCallsFigure(const std::string& name, const std::vector<double>& door,
                    const std::vector<double>& raw, double goal) {
  Spread spread = SpreadOf(door);
  Figure figure{Section::kEcho,
                name,
                FormatSpread(spread, "%.1f"),
                FormatSpread(SpreadOf(raw), "%.1f") + " raw",
                FormatSpread(SpreadOf(Ratios(door, raw)), "%.2f"),
                "",
                std::nullopt};
  if (goal > 0) {
    figure.goal = "<= " + std::to_string(static_cast<int>(goal)) + " a key";
    figure.met = spread.median <= goal;
  }
  AddFigure(figure);
}

void BM_EchoAtMenu(benchmark::State& state) {
  const int echoes = static_cast<int>(EnvNumber("TORNELLE_BENCH_ECHOES", 1000));
  const int counted = static_cast<int>(EnvNumber("TORNELLE_BENCH_COUNTED_KEYS", 200)) / 2 * 2;
  const int kind = static_cast<int>(state.range(0));
  const PinnedThread reader(ReaderCpu());
  for (auto _ : state) {
    std::vector<std::unique_ptr<FarEnd>> far_ends;
    std::vector<std::unique_ptr<DoorProcess>> doors;
    std::string error;
    for (int run = 0; run < Runs(); ++run) {
      far_ends.push_back(FarEnd::OfKind(kind));
      doors.push_back(far_ends.back() ? DoorProcess::Start(*far_ends.back(), "", &error, SenderCpu())
                                      : nullptr);
      if (!doors.back()) {
        return state.SkipWithError(("the door did not start: " + error).c_str());
      }
    }
    std::vector<double> door_median, door_p99, raw_median, raw_p99, door_calls, raw_calls;
    for (size_t run = 0; run < doors.size(); ++run) {
      DoorProcess& door = *doors[run];
      if (!door.Await(kMenuPrompt, std::chrono::seconds(30))) {
        return state.SkipWithError("the menu did not come");
      }
      std::this_thread::sleep_for(kSettle);
      door.far_end().Discard();
      std::optional<Latency> latency = EchoTimes(door.far_end(), echoes);
      if (!latency) {
        return state.SkipWithError("the door lost an echo");
      }
      std::optional<double> calls = CallsAKey(door.process().pid(), door.far_end(), counted, &error);
      if (!calls) {
        return state.SkipWithError(error.c_str());
      }
      if (echoes % 2 == 1) {
        door.far_end().Send("\b");  // an empty line, so "A" is the whole answer
      }
      if (!door.Answer("A") || !EndedWith(door, kExitUserAbort, &error)) {
        return state.SkipWithError(("the menu did not take the abort: " + error).c_str());
      }
      door_median.push_back(latency->median_us);
      door_p99.push_back(latency->p99_us);
      door_calls.push_back(*calls);
      std::optional<EchoRun> raw = RawEcho(door.far_end(), echoes, counted, &error);
      if (!raw) {
        return state.SkipWithError(error.c_str());
      }
      raw_median.push_back(raw->latency.median_us);
      raw_p99.push_back(raw->latency.p99_us);
      raw_calls.push_back(raw->calls_a_key);
    }
    const std::string transport = far_ends.front()->kind();
    state.SetLabel(transport);
    state.SetIterationTime(SpreadOf(door_median).median / 1e6);
    state.counters["median_us"] = SpreadOf(door_median).median;
    state.counters["p99_us"] = SpreadOf(door_p99).median;
    state.counters["raw_median_us"] = SpreadOf(raw_median).median;
    state.counters["calls_a_key"] = SpreadOf(door_calls).median;
    const bool network = far_ends.front()->ReportsCarrier();
    AddLatencyFigure("echo at the menu, " + transport + ": median", door_median, raw_median,
                     1000, network ? kRfc2217EchoGoal : 0);
    AddLatencyFigure("echo at the menu, " + transport + ": 99th percentile", door_p99, raw_p99, 0,
                     0);
    AddCallsFigure("echo at the menu, " + transport + ": system calls a key", door_calls,
                   raw_calls, network ? kCallsAKeyGoal : 0);
  }
}
BENCHMARK(BM_EchoAtMenu)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tornelle::bench
