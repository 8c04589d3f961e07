// A program the benchmarks start and watch from outside, as the sysop's
// own tools would: its processor time from its CPU-time clock, its
// voluntary context switches (the times it went to sleep, so its wake-ups)
// from /proc, and its resource usage from wait4 when it ends. It is started
// through tornelle_bench_launcher, which waits for it and reports.
#ifndef TORNELLE_BENCH_CHILD_PROCESS_H_
#define TORNELLE_BENCH_CHILD_PROCESS_H_

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tornelle::bench {

struct SpawnOptions {
  std::vector<std::string> argv;  ///< argv[0] is the program's path
  std::string dir;                ///< working directory; empty: ours
  int stdin_fd = -1;              ///< -1: /dev/null
  int stdout_fd = -1;             ///< -1: /dev/null
  std::string stderr_path;        ///< empty: /dev/null
  int cpu = -1;                   ///< the one processor it runs on; -1: any
};

class ChildProcess {
 public:
  using Steady = std::chrono::steady_clock;

  /// Starts the program in a session of its own (no controlling terminal,
  /// as under a board); null with `error` when it could not start.
  /// `started()` is the moment it was forked.
  static std::unique_ptr<ChildProcess> Spawn(const SpawnOptions& options, std::string* error);
  /// Kills and reaps a child still running.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  Steady::time_point started() const { return started_; }

  /// Processor time of all its threads so far; empty once it ended.
  std::optional<std::chrono::nanoseconds> CpuTime() const;
  /// Voluntary context switches of all its threads so far; empty once it ended.
  std::optional<long> VoluntarySwitches() const;

  /// Waits until it ends, killing it when `guard` passes first; false then.
  bool Wait(std::chrono::milliseconds guard);
  /// After Wait: its exit code, or -1 when a signal ended it.
  int exit_code() const { return exit_code_; }
  /// After Wait: when it ended (not when Wait saw it) and what it used.
  Steady::time_point ended() const { return ended_; }
  const rusage& usage() const { return usage_; }
  /// After Wait: its peak resident memory in MiB.
  double PeakMemoryMiB() const;

 private:
  ChildProcess() = default;
  // Reads the launcher's closing report, waiting until `deadline`.
  bool ReadReport(Steady::time_point deadline);

  pid_t launcher_ = -1;
  pid_t pid_ = -1;
  int report_ = -1;  // the launcher's reports
  bool reaped_ = false;
  int exit_code_ = -1;
  Steady::time_point started_;
  Steady::time_point ended_;
  rusage usage_{};
};

}  // namespace tornelle::bench

#endif  // TORNELLE_BENCH_CHILD_PROCESS_H_
