// The two scans of the screening at their limits: the real door refuses
// the caller's number on the last line of a bad-number list, or on the
// last record of a duplicate-number file, of 10^3 to 10^7 entries; in the
// same run `cat` reads the same file into /dev/null. The door's time runs
// from the Enter that picks the number to the refusal's first line at the
// far end; cat's from its start to its end. Peak memory is each process's
// maximum resident set, from wait4. Goal: at most 2 x cat's time, and under
// 8 MiB of memory at every size.
//
// BENCH_QUICK: 10^3 and 10^5 entries only.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "bench/door_process.h"
#include "bench/settings.h"
#include "bench/spread.h"
#include "bench/summary.h"
#include "phone/bad_number.h"
#include "phone/duplicate_file.h"
#include "run/ending.h"

namespace tornelle::bench {
namespace {

using Steady = std::chrono::steady_clock;

constexpr double kTimeGoal = 2;
constexpr double kMemoryGoalMiB = 8;

struct ScanKind {
  const char* what;  // for the table
  const char* entries;
  const char* keyword;
  const char* refusal;
  int exit_code;
  Section section;
  bool (*write)(const std::string& path, long entries);
};

// Writes in blocks of about a megabyte, so the bench stays small too.
class BlockWriter {
 public:
  explicit BlockWriter(const std::string& path) : out_(path, std::ios::binary | std::ios::trunc) {}
  void Add(const std::string& bytes) {
    block_ += bytes;
    if (block_.size() >= (1 << 20)) {
      Flush();
    }
  }
  bool Close() {
    Flush();
    return static_cast<bool>(out_.flush());
  }

 private:
  void Flush() {
    out_.write(block_.data(), static_cast<std::streamsize>(block_.size()));
    block_.clear();
  }
  std::ofstream out_;
  std::string block_;
};

// The header, numbers that never begin the caller's, and the caller's last.
bool WriteBadList(const std::string& path, long entries) {
  BlockWriter out(path);
  out.Add(BadListHeader() + "\r\n");
  for (long i = 1; i < entries; ++i) {
    out.Add("905-" + std::to_string(1000000 + i) + "\r\n");
  }
  out.Add(std::string(kCallerNumber) + "\r\n");
  return out.Close();
}

std::string DuplicateRecord(const std::string& number) {
  std::string record = DuplicatePhoneField(number);
  record += static_cast<char>(10);
  record += "Jim Other";
  record.resize(48, ' ');
  record += "01-02-26";
  record.append(4, '\0');
  return record;
}

// Other callers' records, and the caller's number in the last.
bool WriteDuplicateFile(const std::string& path, long entries) {
  BlockWriter out(path);
  for (long i = 1; i < entries; ++i) {
    out.Add(DuplicateRecord("416-" + std::to_string(1000000 + i)));
  }
  out.Add(DuplicateRecord(kCallerNumber));
  return out.Close();
}

const ScanKind kBadNumber{"bad-number list", "lines",
                          "BADNUMBER",       "Your number has been flagged as a BAD number...",
                          kExitBadNumber,    Section::kBadNumberScan,
                          WriteBadList};
const ScanKind kDuplicate{"duplicate file",  "records",
                          "USERDIR",         "This Phone Number is already in use.",
                          kExitPhoneDupe,    Section::kDuplicateScan,
                          WriteDuplicateFile};

struct Measured {
  double ms = 0;
  double mib = 0;
};

std::optional<Measured> CatTime(const std::string& path, std::string* error) {
  SpawnOptions options;
  options.argv = {"/bin/cat", path};
  std::unique_ptr<ChildProcess> cat = ChildProcess::Spawn(options, error);
  if (!cat || !cat->Wait(std::chrono::seconds(60)) || cat->exit_code() != 0) {
    *error = "cat did not read " + path;
    return std::nullopt;
  }
  return Measured{std::chrono::duration<double, std::milli>(cat->ended() - cat->started()).count(),
                  cat->PeakMemoryMiB()};
}

std::optional<Measured> DoorTime(DoorProcess& door, const ScanKind& kind, std::string* error) {
  if (!door.Await(kMenuPrompt, std::chrono::seconds(60))) {
    *error = "the menu did not come";
    return std::nullopt;
  }
  std::optional<Steady::time_point> chosen = door.Answer("1");
  std::optional<Steady::time_point> refused =
      chosen ? door.Await(kind.refusal, std::chrono::seconds(300)) : std::nullopt;
  if (!refused) {
    *error = "the number was not refused";
  }
  if (!EndedWith(door, kind.exit_code, error) || !refused) {
    return std::nullopt;
  }
  return Measured{std::chrono::duration<double, std::milli>(*refused - *chosen).count(),
                  door.process().PeakMemoryMiB()};
}

std::vector<double> Ratios(const std::vector<Measured>& door, const std::vector<Measured>& raw,
                           double Measured::*field) {
  std::vector<double> ratios;
  for (size_t i = 0; i < door.size(); ++i) {
    ratios.push_back(door[i].*field / (raw[i].*field));
  }
  return ratios;
}

std::vector<double> Field(const std::vector<Measured>& runs, double Measured::*field) {
  std::vector<double> values;
  for (const Measured& m : runs) {
    values.push_back(m.*field);
  }
  return values;
}

void AddFigures(const ScanKind& kind, int exponent, const std::vector<Measured>& door,
                const std::vector<Measured>& cat) {
  const std::string name =
      std::string(kind.what) + ", 10^" + std::to_string(exponent) + " " + kind.entries;
  Spread time_ratio = SpreadOf(Ratios(door, cat, &Measured::ms));
  AddFigure({kind.section, name + ": time to refuse",
             FormatSpread(SpreadOf(Field(door, &Measured::ms)), "%.1f", "ms"),
             FormatSpread(SpreadOf(Field(cat, &Measured::ms)), "%.1f", "ms") + " cat",
             FormatSpread(time_ratio, "%.2f"), "<= 2 x cat", time_ratio.median <= kTimeGoal});
  Spread memory = SpreadOf(Field(door, &Measured::mib));
  AddFigure({kind.section, name + ": peak memory", FormatSpread(memory, "%.1f", "MiB"),
             FormatSpread(SpreadOf(Field(cat, &Measured::mib)), "%.1f", "MiB") + " cat",
             FormatSpread(SpreadOf(Ratios(door, cat, &Measured::mib)), "%.2f"), "< 8 MiB",
             memory.median < kMemoryGoalMiB});
}

void MeasureScan(benchmark::State& state, const ScanKind& kind) {
  const int exponent = static_cast<int>(state.range(0));
  const long entries = std::lround(std::pow(10.0, exponent));
  NodeDirectory data;
  const std::string path = data.PathOf("scanned");
  std::string error;
  if (!data.ok() || !kind.write(path, entries) || !CatTime(path, &error)) {
    return state.SkipWithError(("no file to scan: " + error).c_str());
  }
  const std::string extra = std::string(kind.keyword) + " " + path + "\r\n";
  for (auto _ : state) {
    std::vector<std::unique_ptr<FarEnd>> far_ends;
    std::vector<std::unique_ptr<DoorProcess>> doors;
    for (int run = 0; run < Runs(); ++run) {
      // The duplicate-number file is searched for remote callers only,
      // on a line that reports carrier.
      far_ends.push_back(FarEnd::NetworkPort());
      doors.push_back(far_ends.back() ? DoorProcess::Start(*far_ends.back(), extra, &error)
                                      : nullptr);
      if (!doors.back()) {
        return state.SkipWithError(("the door did not start: " + error).c_str());
      }
    }
    std::vector<Measured> door_runs, cat_runs;
    for (std::unique_ptr<DoorProcess>& door : doors) {
      std::optional<Measured> by_door = DoorTime(*door, kind, &error);
      std::optional<Measured> by_cat = by_door ? CatTime(path, &error) : std::nullopt;
      if (!by_door || !by_cat) {
        return state.SkipWithError(error.c_str());
      }
      door_runs.push_back(*by_door);
      cat_runs.push_back(*by_cat);
    }
    state.SetIterationTime(SpreadOf(Field(door_runs, &Measured::ms)).median / 1e3);
    state.counters["door_ms"] = SpreadOf(Field(door_runs, &Measured::ms)).median;
    state.counters["cat_ms"] = SpreadOf(Field(cat_runs, &Measured::ms)).median;
    state.counters["door_MiB"] = SpreadOf(Field(door_runs, &Measured::mib)).median;
    AddFigures(kind, exponent, door_runs, cat_runs);
  }
}

void BM_BadNumberScan(benchmark::State& state) { MeasureScan(state, kBadNumber); }
void BM_DuplicateScan(benchmark::State& state) { MeasureScan(state, kDuplicate); }

// The sizes are chosen when the program starts, from BENCH_QUICK.
void ScanSizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgName("log10_entries")
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  for (int exponent = 3; exponent <= 7; exponent += QuickMode() ? 2 : 1) {
    if (!QuickMode() || exponent <= 5) {
      benchmark->Arg(exponent);
    }
  }
}
BENCHMARK(BM_BadNumberScan)->Apply(ScanSizes);
BENCHMARK(BM_DuplicateScan)->Apply(ScanSizes);

}  // namespace
}  // namespace tornelle::bench
