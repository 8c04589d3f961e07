// A goodbye file sent at the speed of the wire: the real door refuses a
// long-distance call-back (LONGDISTANCE NOLDCALL, the caller answers Y) and
// sends its LDGOODBYE file, 1 MiB or 8 MiB, on a pseudo-terminal or a
// loopback RFC 2217 port; in the same run `cat` writes the same file
// through the same transport. The far end times both alike, from the
// file's first line to its last byte. Goal: the door at least 0.9 of raw.
// The counter door_core_share is the share of a core the door used while
// it sent (from its CPU-time clock before the answer and wait4 after):
// near 1 it is working, far below it is waiting.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/door_process.h"
#include "bench/settings.h"
#include "bench/spread.h"
#include "bench/summary.h"
#include "bench/text_file.h"
#include "run/ending.h"

namespace tornelle::bench {
namespace {

using Steady = std::chrono::steady_clock;

constexpr double kGoal = 0.9;
constexpr size_t kMiB = 1 << 20;

struct Receipt {
  double mib_per_s = 0;
  double seconds = 0;
};

// The file at the far end, timed from its first line to its last byte;
// nothing when it did not come whole.
std::optional<Receipt> Receive(FarEnd& far_end, size_t size) {
  constexpr size_t kMarkerSize = sizeof kTextFileMarker - 1;
  std::optional<Steady::time_point> first =
      far_end.Expect(kTextFileMarker, std::chrono::seconds(30));
  if (!first) {
    return std::nullopt;
  }
  const size_t rest = size - kMarkerSize;
  if (far_end.ReadData(rest, std::chrono::seconds(60)) != rest) {
    return std::nullopt;
  }
  const double seconds = std::chrono::duration<double>(Steady::now() - *first).count();
  if (seconds <= 0) {
    return std::nullopt;
  }
  return Receipt{rest / seconds / kMiB, seconds};
}

double Seconds(const timeval& tv) { return tv.tv_sec + tv.tv_usec / 1e6; }

// The door's rate, and the share of a core it used while it sent.
std::optional<Receipt> DoorRate(DoorProcess& door, size_t size, double* core_share,
                                std::string* error) {
  if (!door.Await(kMenuPrompt, std::chrono::seconds(30)) || !door.Answer("1") ||
      !door.Await(kLongDistancePrompt, std::chrono::seconds(30))) {
    *error = "the door did not ask the long-distance question";
    return std::nullopt;
  }
  std::optional<std::chrono::nanoseconds> cpu_before = door.process().CpuTime();
  std::optional<Receipt> receipt = door.Answer("Y") ? Receive(door.far_end(), size) : std::nullopt;
  if (!receipt) {
    *error = "the goodbye file did not come whole";
  }
  if (!EndedWith(door, kExitLongDistance, error) || !receipt || !cpu_before) {
    return std::nullopt;
  }
  const rusage& usage = door.process().usage();
  const double cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime) -
                     std::chrono::duration<double>(*cpu_before).count();
  *core_share = cpu / receipt->seconds;
  return receipt;
}

std::optional<double> RawRate(FarEnd& far_end, const std::string& path, size_t size,
                              std::string* error) {
  far_end.Discard();
  int fd = far_end.OpenRawSide();
  if (fd < 0) {
    *error = "no raw side";
    return std::nullopt;
  }
  SpawnOptions options;
  options.argv = {"/bin/cat", path};
  options.stdout_fd = fd;
  std::unique_ptr<ChildProcess> cat = ChildProcess::Spawn(options, error);
  close(fd);
  if (!cat) {
    return std::nullopt;
  }
  std::optional<Receipt> receipt = Receive(far_end, size);
  if (!receipt) {
    *error = "cat's file did not come whole";
    return std::nullopt;
  }
  cat->Wait(std::chrono::seconds(10));
  return receipt->mib_per_s;
}

void BM_GoodbyeFile(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const size_t size = static_cast<size_t>(state.range(1)) * kMiB;
  NodeDirectory data;
  const std::string path = data.PathOf("ldgoodbye.txt");
  if (!data.Write("ldgoodbye.txt", TextFile(size))) {
    return state.SkipWithError("no goodbye file");
  }
  const std::string extra = "LONGDISTANCE NOLDCALL\r\nLDGOODBYE " + path + "\r\n";
  for (auto _ : state) {
    std::vector<std::unique_ptr<FarEnd>> far_ends;
    std::vector<std::unique_ptr<DoorProcess>> doors;
    std::string error;
    for (int run = 0; run < Runs(); ++run) {
      far_ends.push_back(FarEnd::OfKind(kind));
      doors.push_back(far_ends.back() ? DoorProcess::Start(*far_ends.back(), extra, &error)
                                      : nullptr);
      if (!doors.back()) {
        return state.SkipWithError(("the door did not start: " + error).c_str());
      }
    }
    std::vector<double> door_rates, raw_rates, ratios, core_shares;
    for (size_t run = 0; run < doors.size(); ++run) {
      double core_share = 0;
      std::optional<Receipt> door = DoorRate(*doors[run], size, &core_share, &error);
      std::optional<double> raw = door ? RawRate(*far_ends[run], path, size, &error) : std::nullopt;
      if (!door || !raw) {
        return state.SkipWithError(error.c_str());
      }
      door_rates.push_back(door->mib_per_s);
      raw_rates.push_back(*raw);
      ratios.push_back(door->mib_per_s / *raw);
      core_shares.push_back(core_share);
    }
    const std::string transport = far_ends.front()->kind();
    Spread ratio = SpreadOf(ratios);
    state.SetLabel(transport);
    state.SetIterationTime(static_cast<double>(size) / kMiB / SpreadOf(door_rates).median);
    state.counters["door_MiBps"] = SpreadOf(door_rates).median;
    state.counters["raw_MiBps"] = SpreadOf(raw_rates).median;
    state.counters["ratio"] = ratio.median;
    state.counters["door_core_share"] = SpreadOf(core_shares).median;
    AddFigure({Section::kGoodbyeFile,
               "goodbye file " + std::to_string(size / kMiB) + " MiB, " + transport +
                   ": received a second",
               FormatSpread(SpreadOf(door_rates), "%.0f", "MiB/s"),
               FormatSpread(SpreadOf(raw_rates), "%.0f", "MiB/s") + " raw",
               FormatSpread(ratio, "%.2f"), ">= 0.9 of raw", ratio.median >= kGoal});
  }
}
BENCHMARK(BM_GoodbyeFile)
    ->ArgNames({"rfc2217", "MiB"})
    ->Args({0, 1})
    ->Args({0, 8})
    ->Args({1, 1})
    ->Args({1, 8})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tornelle::bench
