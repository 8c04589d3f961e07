// Phone screening over large shared files: the duplicate-number scan over a
// file of 32767 records and the bad-number check over a list of 100,000
// lines, neither of which matches, so every byte is looked at. Each is
// reported beside the time to read the same file once (`vs_read`, the
// check's time divided by the read's): the checks should cost little more
// than the read itself.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "call/run.h"
#include "phone/bad_number.h"
#include "phone/duplicate_file.h"
#include "platform/testing/fake_platform.h"

namespace tornelle {
namespace {

constexpr int kDuplicateRecords = 32767;
constexpr int kBadListLines = 100000;

struct Files {
  Files() {
    std::string records;
    records.reserve(kDuplicateRecords * kDuplicateRecordSize);
    for (int i = 0; i < kDuplicateRecords; ++i) {
      records += DuplicatePhoneField("416-" + std::to_string(5000000 + i));
      records += std::string(kDuplicateRecordSize - kDuplicatePhoneSize, 'r');
    }
    fake.dir.Write("dupes.dat", records);
    std::string list = BadListHeader() + "\r\n";
    for (int i = 0; i < kBadListLines; ++i) list += "905-" + std::to_string(1000000 + i) + "\r\n";
    fake.dir.Write("bad.lst", list);

    run.Config.USERDIR = "dupes.dat";
    run.Config.UserDirGiven = true;
    run.Config.BADNUMBER = "bad.lst";
    run.Config.BadNumberGiven = true;
    run.ExitInfo.SetWord(ExitInfoRecord::kBaudRate, 2400);
    run.line.SetRemoteCaller(true);
    run.Call.SelectedNumber = run.Call.DialString = "212-555-1234";
  }
  FakePlatform fake;
  Run run{fake.platform()};
};

Files& TheFiles() {
  static Files files;
  return files;
}

// Reads the file whole with one read into a buffer of its size: the least
// that any look at every byte of it must cost.
std::string ReadWhole(const std::string& name) {
  std::string contents;
  int fd = open(TheFiles().fake.dir.Path(name).c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return contents;
  contents.resize(static_cast<size_t>(st.st_size));
  ssize_t n = read(fd, contents.data(), contents.size());
  close(fd);
  contents.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return contents;
}

// Seconds to read `name` whole once, the best of a few tries.
double ReadOnceSeconds(const std::string& name) {
  double best = 1e9;
  for (int i = 0; i < 50; ++i) {
    auto start = std::chrono::steady_clock::now();
    std::string contents = ReadWhole(name);
    benchmark::DoNotOptimize(contents);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

// Runs `check` in the benchmark loop and reports its time against a read
// of `name`.
template <typename Check>
void MeasureAgainstRead(benchmark::State& state, const std::string& name, Check check) {
  double total = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    check();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    total += took.count();
  }
  double per_check = total / static_cast<double>(state.iterations());
  double read_once = ReadOnceSeconds(name);
  state.counters["read_once_ms"] = read_once * 1e3;
  state.counters["check_ms"] = per_check * 1e3;
  state.counters["vs_read"] = per_check / read_once;
}

void BM_CheckDuplicateNumber(benchmark::State& state) {
  Run& run = TheFiles().run;
  MeasureAgainstRead(state, "dupes.dat", [&] {
    CheckDuplicateNumber(run.Platform.files, run.Config, run.Call.SelectedNumber,
                         {run.line, run.Platform.system, run.Platform.clock});
  });
}
BENCHMARK(BM_CheckDuplicateNumber)->Unit(benchmark::kMillisecond);

void BM_CheckBadNumber(benchmark::State& state) {
  Run& run = TheFiles().run;
  MeasureAgainstRead(state, "bad.lst", [&] {
    CheckBadNumber(run.Platform.files, run.Config, run.Call.SelectedNumber);
  });
}
BENCHMARK(BM_CheckBadNumber)->Unit(benchmark::kMillisecond);

void BM_ReadDuplicateFileOnce(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ReadWhole("dupes.dat"));
}
BENCHMARK(BM_ReadDuplicateFileOnce)->Unit(benchmark::kMillisecond);

void BM_ReadBadListOnce(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ReadWhole("bad.lst"));
}
BENCHMARK(BM_ReadBadListOnce)->Unit(benchmark::kMillisecond);

// The door's own whole-file read, which the bad-number check goes through.
void BM_PlatformReadFile(benchmark::State& state) {
  FileSystem& files = TheFiles().fake.files;
  for (auto _ : state) {
    std::string contents, error;
    files.ReadFile("bad.lst", &contents, &error);
    benchmark::DoNotOptimize(contents);
  }
}
BENCHMARK(BM_PlatformReadFile)->Unit(benchmark::kMillisecond);

// The matching alone, on the list already in memory.
void BM_BadListHoldsInMemory(benchmark::State& state) {
  const std::string list = ReadWhole("bad.lst");
  const std::vector<std::string> forms = ScreeningForms("2125551234");
  for (auto _ : state) benchmark::DoNotOptimize(BadListHolds(list, "212-555-1234", forms));
}
BENCHMARK(BM_BadListHoldsInMemory)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tornelle
