// The port layer's speed goals, over a pseudo-terminal and over loopback
// RFC 2217: a door waiting in line input uses next to no processor time,
// ShowFile keeps up with raw writes, a typed byte comes back at once, and
// the timed wait lasts its length.
//
// Environment: TORNELLE_BENCH_WAIT_SECONDS (idle wait, default 30),
// TORNELLE_BENCH_ECHOES (bytes echoed, default 2000), TORNELLE_BENCH_ROUNDS
// (throughput rounds, default 3), TORNELLE_BENCH_WAITS (timed waits,
// default 5).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench/door_harness.h"
#include "bench/far_end.h"
#include "bench/summary.h"
#include "call/endings.h"
#include "platform/linux/clock_posix.h"
#include "run/ending.h"
#include "support/timing.h"
#include "terminal/line_input.h"
#include "terminal/show_file.h"

namespace tornelle::bench {
namespace {

using Steady = std::chrono::steady_clock;

std::string Format(const char* format, double a, double b = 0, double c = 0) {
  char text[256];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

std::unique_ptr<FarEnd> MakeFarEnd(int kind) {
  return kind == 0 ? FarEnd::PseudoTerminal() : FarEnd::NetworkPort();
}

// Connects a door to the far end; null (and the benchmark skipped) on failure.
std::unique_ptr<DoorHarness> ConnectDoor(benchmark::State& state, FarEnd& far_end,
                                         DoorOptions options) {
  options.device = far_end.device();
  far_end.ExpectConnection();
  auto door = std::make_unique<DoorHarness>(options);
  std::string error;
  if (!door->OpenPort(&error) || !far_end.Connected()) {
    state.SkipWithError(("port did not open: " + error).c_str());
    return nullptr;
  }
  return door;
}

double Seconds(std::chrono::nanoseconds d) { return std::chrono::duration<double>(d).count(); }

// Goal: under 1 % of one core while ReadLine waits for a silent caller.
void BM_ReadLineIdle(benchmark::State& state) {
  const double wait = EnvNumber("TORNELLE_BENCH_WAIT_SECONDS", 30);
  auto far_end = MakeFarEnd(static_cast<int>(state.range(0)));
  if (!far_end) return state.SkipWithError("no far end");
  state.SetLabel(far_end->kind());
  for (auto _ : state) {
    DoorOptions options;
    options.user_timeout = static_cast<float>(wait);
    auto door = ConnectDoor(state, *far_end, options);
    if (!door) return;
    RealClock clock;
    MonoTime wall_start = clock.Now();
    std::chrono::nanoseconds cpu_start = ProcessCpuTime();
    int code = -1;
    try {
      ReadLine(door->run());
    } catch (const RunEnded& ended) {
      code = CarryOutEnding(door->run(), ended);
    }
    // The wait ended where the hang-up began to sleep.
    double wall = Seconds(door->clock().first_sleep_wall().value_or(clock.Now()) - wall_start);
    double cpu = Seconds(door->clock().first_sleep_cpu().value_or(ProcessCpuTime()) - cpu_start);
    double percent = 100 * cpu / wall;
    state.SetIterationTime(wall);
    state.counters["cpu_pct"] = percent;
    state.counters["cpu_ms"] = cpu * 1000;
    state.counters["exit_code"] = code;
    Summarize(std::string("1 ReadLine idle, ") + far_end->kind(),
              Format("%.3f %% of one core (%.1f ms CPU over %.1f s)", percent, cpu * 1000, wall),
              percent < 1 && code == kExitInactivity);
  }
}
BENCHMARK(BM_ReadLineIdle)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Writes the file through the transport without the door, 4 KiB at a time.
double RawWriteSeconds(FarEnd& far_end, const std::string& contents) {
  int fd = far_end.OpenRawSide();
  if (fd < 0) return 0;
  far_end.Discard();
  FarEndReader reader(far_end, contents.size());
  Steady::time_point start = Steady::now();
  for (size_t done = 0; done < contents.size();) {
    ssize_t wrote =
        write(fd, contents.data() + done, std::min<size_t>(4096, contents.size() - done));
    if (wrote <= 0) break;
    done += static_cast<size_t>(wrote);
  }
  size_t got = reader.Join();
  double seconds = std::chrono::duration<double>(reader.finished() - start).count();
  close(fd);
  return got == contents.size() ? seconds : 0;
}

// Shows the file with the door's ShowFile; the far end reads it all.
double ShowFileSeconds(benchmark::State& state, FarEnd& far_end, const std::string& contents,
                       DoorOptions options) {
  far_end.Discard();
  auto door = ConnectDoor(state, far_end, options);
  if (!door) return 0;
  FarEndReader reader(far_end, contents.size());
  Steady::time_point start = Steady::now();
  try {
    ShowFile(door->run(), contents);
  } catch (const RunEnded&) {
  }
  Steady::time_point shown = Steady::now();
  size_t got = reader.Join();
  if (got != contents.size()) return 0;
  return std::chrono::duration<double>(std::max(shown, reader.finished()) - start).count();
}

double MiBPerSecond(size_t bytes, double seconds) {
  return seconds > 0 ? bytes / seconds / (1 << 20) : 0;
}

// Goal: ShowFile at least half as fast as raw writes through the same transport.
void BM_ShowFileThroughput(benchmark::State& state) {
  const int rounds = static_cast<int>(EnvNumber("TORNELLE_BENCH_ROUNDS", 3));
  auto far_end = MakeFarEnd(static_cast<int>(state.range(0)));
  if (!far_end) return state.SkipWithError("no far end");
  state.SetLabel(far_end->kind());
  const std::string& contents = MegabyteFile();
  for (auto _ : state) {
    double raw = 0, door = 0;  // best round of each, in MiB/s
    for (int round = 0; round < rounds; ++round) {
      raw = std::max(raw, MiBPerSecond(contents.size(), RawWriteSeconds(*far_end, contents)));
      door = std::max(
          door, MiBPerSecond(contents.size(), ShowFileSeconds(state, *far_end, contents, {})));
    }
    state.SetIterationTime(door > 0 ? 1.0 / door : 0);
    state.counters["raw_MiBps"] = raw;
    state.counters["showfile_MiBps"] = door;
    state.counters["ratio"] = raw > 0 ? door / raw : 0;
    Summarize(std::string("2 ShowFile 1 MiB, ") + far_end->kind(),
              Format("%.1f MiB/s against raw writes %.1f MiB/s, ratio %.2f", door, raw,
                     raw > 0 ? door / raw : 0),
              raw > 0 && door / raw >= 0.5);
  }
}
BENCHMARK(BM_ShowFileThroughput)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Goal: a typed byte is echoed in under 1 ms (median).
void BM_EchoLatency(benchmark::State& state) {
  const int echoes = static_cast<int>(EnvNumber("TORNELLE_BENCH_ECHOES", 2000));
  auto far_end = MakeFarEnd(static_cast<int>(state.range(0)));
  if (!far_end) return state.SkipWithError("no far end");
  state.SetLabel(far_end->kind());
  for (auto _ : state) {
    auto door = ConnectDoor(state, *far_end, {});
    if (!door) return;
    std::atomic<bool> reading{false};
    std::thread door_thread([&] {
      reading = true;
      try {
        ReadLine(door->run());
      } catch (const RunEnded&) {
      }
    });
    while (!reading) std::this_thread::yield();
    // Let ReadLine purge its input before the first byte comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    far_end->Discard();
    std::vector<double> micros;
    for (int i = 0; i < echoes; ++i) {
      // A letter and a backspace by turns: the line never fills.
      Steady::time_point sent = Steady::now();
      far_end->Send(i % 2 == 0 ? "A" : "\b");
      if (far_end->ReadData(1, std::chrono::seconds(1)) != 1) break;
      micros.push_back(std::chrono::duration<double, std::micro>(Steady::now() - sent).count());
    }
    far_end->Send("\r");
    door_thread.join();
    if (micros.empty()) return state.SkipWithError("no echo came back");
    std::sort(micros.begin(), micros.end());
    double median = micros[micros.size() / 2];
    double p99 = micros[micros.size() * 99 / 100];
    state.SetIterationTime(median / 1e6);
    state.counters["median_us"] = median;
    state.counters["p99_us"] = p99;
    state.counters["max_us"] = micros.back();
    state.counters["echoes"] = static_cast<double>(micros.size());
    Summarize(
        std::string("3 echo latency, ") + far_end->kind(),
        Format("median %.0f us, 99th percentile %.0f us, max %.0f us", median, p99, micros.back()),
        median < 1000 && static_cast<int>(micros.size()) == echoes);
  }
}
BENCHMARK(BM_EchoLatency)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Goal: WaitSeconds(1) lasts 18 / 18.2 s within 5 ms.
void BM_WaitSecond(benchmark::State& state) {
  const int waits = static_cast<int>(EnvNumber("TORNELLE_BENCH_WAITS", 5));
  const double expected_ms = 1000.0 * 18 / 18.2;
  RealClock clock;
  for (auto _ : state) {
    double worst = 0, total = 0;
    for (int i = 0; i < waits; ++i) {
      Steady::time_point start = Steady::now();
      WaitSeconds(clock, 1);
      double ms = std::chrono::duration<double, std::milli>(Steady::now() - start).count();
      total += ms;
      worst = std::max(worst, std::fabs(ms - expected_ms));
    }
    double mean_error = total / waits - expected_ms;
    state.SetIterationTime(total / waits / 1000);
    state.counters["mean_error_ms"] = mean_error;
    state.counters["worst_error_ms"] = worst;
    Summarize("4 WaitSeconds(1)",
              Format("expected %.3f ms, mean error %+.3f ms, worst error %.3f ms", expected_ms,
                     mean_error, worst),
              worst < 5);
  }
}
BENCHMARK(BM_WaitSecond)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tornelle::bench
