// A goodbye file sent at the speed of the wire: the real door refuses a
// long-distance call-back (LONGDISTANCE NOLDCALL, the caller answers Y) and
// sends its LDGOODBYE file, 1 MiB or 8 MiB, on a pseudo-terminal or a
// loopback RFC 2217 port; in the same run `cat` writes the same file
// through the same transport. The far end reads on a processor of its own,
// the door and `cat` send from another, and both connections are idle for
// the same time before the file (TCP starts an idle connection again with
// a small window). The far end times both alike, from the file's first line
// to its last byte.
//
// Each run also takes the processor time each sender spends on the file:
// the door's from its CPU-time clock before the answer to wait4 after its
// exit, cat's from wait4, each less the same for a file of one line sent
// in the same run (the door's ending, cat's start), per MiB.
//
// Environment: TORNELLE_BENCH_FILE_RUNS (runs of each size, default 18, 3
// when quick).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bench/door_process.h"
#include "bench/processors.h"
#include "bench/settings.h"
#include "bench/spread.h"
#include "bench/summary.h"
#include "bench/text_file.h"
#include "run/ending.h"

namespace tornelle::bench {
namespace {

using Steady = std::chrono::steady_clock;

constexpr size_t kMiB = 1 << 20;
// A file of one line: what a sender spends on anything but the file.
constexpr size_t kOneLine = 80;
// How long each connection is idle before the file: past a few of TCP's
// retransmission time-outs (200 ms at least), after which its restart is
// the same however long the idle was.
constexpr auto kIdle = std::chrono::seconds(1);
// The goals: received against the raw writer, on a pty and over RFC 2217,
// and the door's processor time a MiB against cat's over RFC 2217.
constexpr double kPtyGoal = 0.9;
constexpr double kRfc2217Goal = 0.95;
constexpr double kProcessorGoal = 1.2;

int FileRuns() {
  return static_cast<int>(EnvNumber("TORNELLE_BENCH_FILE_RUNS", QuickMode() ? 3 : 18));
}

double Seconds(const timeval& tv) { return tv.tv_sec + tv.tv_usec / 1e6; }

double ProcessorSeconds(const rusage& usage) {
  return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

struct Receipt {
  double mib_per_s = 0;
  double seconds = 0;
  double processor_seconds = 0;  // the sender's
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
  return Receipt{rest / seconds / kMiB, seconds, 0};
}

// The door's rate, and its processor time from the answer to its exit;
// its menu came at `menu`.
std::optional<Receipt> DoorRate(DoorProcess& door, Steady::time_point menu, size_t size,
                                std::string* error) {
  std::this_thread::sleep_until(menu + kIdle);
  if (!door.Answer("1") || !door.Await(kLongDistancePrompt, std::chrono::seconds(30))) {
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
  receipt->processor_seconds = ProcessorSeconds(door.process().usage()) -
                               std::chrono::duration<double>(*cpu_before).count();
  return receipt;
}

// `cat` of the file on a connection idle as long as the door's.
std::optional<Receipt> RawRate(FarEnd& far_end, const std::string& path, size_t size,
                               std::string* error) {
  far_end.Discard();
  int fd = far_end.OpenRawSide();
  if (fd < 0) {
    *error = "no raw side";
    return std::nullopt;
  }
  std::this_thread::sleep_for(kIdle);
  SpawnOptions options;
  options.argv = {"/bin/cat", path};
  options.stdout_fd = fd;
  options.cpu = SenderCpu();
  std::unique_ptr<ChildProcess> cat = ChildProcess::Spawn(options, error);
  close(fd);
  if (!cat) {
    return std::nullopt;
  }
  std::optional<Receipt> receipt = Receive(far_end, size);
  if (!receipt || !cat->Wait(std::chrono::seconds(10))) {
    *error = "cat's file did not come whole";
    return std::nullopt;
  }
  receipt->processor_seconds = ProcessorSeconds(cat->usage());
  return receipt;
}

// Milliseconds a MiB spent on a file of `size` beyond one of a line.
double MillisAMiB(const Receipt& file, const Receipt& line, size_t size) {
  return (file.processor_seconds - line.processor_seconds) * 1e3 / (static_cast<double>(size) / kMiB);
}

// A goodbye file of `size` bytes in the scratch directory, and the door's
// configuration lines that send it.
struct GoodbyeFile {
  GoodbyeFile(const NodeDirectory& data, const std::string& name, size_t size)
      : path(data.PathOf(name)), size(size), written(data.Write(name, TextFile(size))) {}
  std::string Config() const {
    return "LONGDISTANCE NOLDCALL\r\nLDGOODBYE " + path + "\r\n";
  }
  std::string path;
  size_t size;
  bool written;
};

void BM_GoodbyeFile(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const size_t size = static_cast<size_t>(state.range(1)) * kMiB;
  const PinnedThread reader(ReaderCpu());
  NodeDirectory data;
  const GoodbyeFile file(data, "ldgoodbye.txt", size), line(data, "oneline.txt", kOneLine);
  if (!file.written || !line.written) {
    return state.SkipWithError("no goodbye file");
  }
  for (auto _ : state) {
    // Each run: a door with the file and a door with the line, started
    // with all the others, then cat of each.
    std::vector<std::unique_ptr<FarEnd>> far_ends;
    std::vector<std::unique_ptr<DoorProcess>> doors;
    std::string error;
    for (int run = 0; run < 2 * FileRuns(); ++run) {
      far_ends.push_back(FarEnd::OfKind(kind));
      const GoodbyeFile& sent = run % 2 == 0 ? file : line;
      doors.push_back(far_ends.back() ? DoorProcess::Start(*far_ends.back(), sent.Config(),
                                                           &error, SenderCpu())
                                      : nullptr);
      if (!doors.back()) {
        return state.SkipWithError(("the door did not start: " + error).c_str());
      }
    }
    // Every door's connection is idle from its menu on.
    std::vector<Steady::time_point> menus;
    for (const std::unique_ptr<DoorProcess>& door : doors) {
      std::optional<Steady::time_point> menu = door->Await(kMenuPrompt, std::chrono::seconds(30));
      if (!menu) {
        return state.SkipWithError("the menu did not come");
      }
      menus.push_back(*menu);
    }
    std::vector<double> door_rates, raw_rates, ratios, door_ms, raw_ms, processor_ratios;
    for (size_t run = 0; run + 1 < doors.size(); run += 2) {
      std::optional<Receipt> door = DoorRate(*doors[run], menus[run], size, &error);
      std::optional<Receipt> door_line =
          door ? DoorRate(*doors[run + 1], menus[run + 1], kOneLine, &error) : std::nullopt;
      std::optional<Receipt> raw =
          door_line ? RawRate(*far_ends[run], file.path, size, &error) : std::nullopt;
      std::optional<Receipt> raw_line =
          raw ? RawRate(*far_ends[run + 1], line.path, kOneLine, &error) : std::nullopt;
      if (!raw_line) {
        return state.SkipWithError(error.c_str());
      }
      door_rates.push_back(door->mib_per_s);
      raw_rates.push_back(raw->mib_per_s);
      ratios.push_back(door->mib_per_s / raw->mib_per_s);
      door_ms.push_back(MillisAMiB(*door, *door_line, size));
      raw_ms.push_back(MillisAMiB(*raw, *raw_line, size));
      processor_ratios.push_back(raw_ms.back() > 0 ? door_ms.back() / raw_ms.back() : 0);
    }
    const std::string transport = far_ends.front()->kind();
    const bool network = far_ends.front()->ReportsCarrier();
    const double goal = network ? kRfc2217Goal : kPtyGoal;
    const std::string what = "goodbye file " + std::to_string(size / kMiB) + " MiB, " + transport;
    Spread ratio = SpreadOf(ratios);
    Spread processor_ratio = SpreadOf(processor_ratios);
    state.SetLabel(transport);
    state.SetIterationTime(static_cast<double>(size) / kMiB / SpreadOf(door_rates).median);
    state.counters["door_MiBps"] = SpreadOf(door_rates).median;
    state.counters["raw_MiBps"] = SpreadOf(raw_rates).median;
    state.counters["ratio"] = ratio.median;
    state.counters["door_ms_a_MiB"] = SpreadOf(door_ms).median;
    state.counters["cat_ms_a_MiB"] = SpreadOf(raw_ms).median;
    char goal_text[32];
    std::snprintf(goal_text, sizeof goal_text, ">= %.2g of raw", goal);
    AddFigure({Section::kGoodbyeFile, what + ": received a second",
               FormatSpread(SpreadOf(door_rates), "%.0f", "MiB/s"),
               FormatSpread(SpreadOf(raw_rates), "%.0f", "MiB/s") + " raw",
               FormatSpread(ratio, "%.2f"), goal_text, ratio.median >= goal});
    Figure processor{Section::kGoodbyeFile,
                     what + ": sender's processor time a MiB",
                     FormatSpread(SpreadOf(door_ms), "%.2f", "ms"),
                     FormatSpread(SpreadOf(raw_ms), "%.2f", "ms") + " cat",
                     FormatSpread(processor_ratio, "%.2f"),
                     "",
                     std::nullopt};
    if (network) {
      processor.goal = "<= 1.2 x cat";
      processor.met = processor_ratio.median <= kProcessorGoal;
    }
    AddFigure(processor);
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
