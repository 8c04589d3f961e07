/*
 * Starts a program through a launcher and follows it over a pipe, on which the launcher writes two
 * lines: the program's pid and start time, then at its end the exit code, end time and usage.
 * Spawn reads the first line; Wait or the destructor reads the second through ReadReport, which
 * sets reaped_. Until then CpuTime and VoluntarySwitches sample the live pid. Afterwards they
 * return nothing, since the system may give that pid to another process.
 */
#include "bench/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "bench/processors.h"

extern char** environ;

namespace tornelle::bench {
namespace {

using Steady = std::chrono::steady_clock;

constexpr int kReportFd = 3;  // as the launcher has it

// Frees the spawn actions when it goes.
class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// Makes `target` a copy of `fd` in the spawned process, or opens it on /dev/null when `fd` is
// negative.
void StdioAction(posix_spawn_file_actions_t* actions, int fd, int target, int null_flags) {
  if (fd >= 0) {
    posix_spawn_file_actions_adddup2(actions, fd, target);
  } else {
    posix_spawn_file_actions_addopen(actions, target, "/dev/null", null_flags, 0);
  }
}

// The number after `key` in a /proc status file, if there.
std::optional<long> StatusField(const std::filesystem::path& path, const std::string& key) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    // The key must open the line: "voluntary_ctxt_switches:" also occurs inside
    // "nonvoluntary_ctxt_switches:", which must not match.
    if (line.compare(0, key.size(), key) == 0) {
      return std::strtol(line.c_str() + key.size(), nullptr, 10);
    }
  }
  return std::nullopt;
}

// One line from `fd`, waiting until `deadline`; empty when none came whole.
std::string ReadLineBefore(int fd, Steady::time_point deadline) {
  std::string line;
  char c;
  for (;;) {
    // Rounded up so that 0.4 ms left polls for 1 ms instead of spinning at 0. A deadline already
    // past is clamped to 0 below, which still picks up bytes that are waiting.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Steady::now()).count();
    pollfd readable{fd, POLLIN, 0};
    if (poll(&readable, 1, static_cast<int>(std::max<long>(left, 0))) <= 0) {
      return "";
    }
    // One byte at a time, because anything read past the newline would be lost to the next call,
    // which wants the closing report.
    ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n != 1) {
      return "";
    }
    if (c == '\n') {
      return line;
    }
    line += c;
  }
}

// Takes `ns` as a CLOCK_MONOTONIC reading, the clock behind steady_clock on Linux, so the result
// compares with Steady::now().
Steady::time_point MonotonicAt(long long ns) {
  return Steady::time_point(
      std::chrono::duration_cast<Steady::duration>(std::chrono::nanoseconds(ns)));
}

timeval TimevalOf(long long micros) {
  return timeval{static_cast<time_t>(micros / 1000000), static_cast<suseconds_t>(micros % 1000000)};
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Spawn(const SpawnOptions& options, std::string* error) {
  // `argv` points into these strings, so the list must be complete before the pointers are taken
  // and must outlive the spawn.
  std::vector<std::string> args = {TORNELLE_BENCH_LAUNCHER};
  args.insert(args.end(), options.argv.begin(), options.argv.end());
  std::vector<char*> argv;
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  int report[2];
  // Close-on-exec keeps both ends out of the launcher, apart from the copy that dup2 puts on
  // kReportFd.
  if (pipe2(report, O_CLOEXEC) != 0) {
    *error = std::string("no pipe: ") + std::strerror(errno);
    return nullptr;
  }
  SpawnActions actions;
  // Actions run in the order they are added, so a relative stderr_path is opened inside `dir`.
  if (!options.dir.empty()) {
    posix_spawn_file_actions_addchdir_np(actions.get(), options.dir.c_str());
  }
  StdioAction(actions.get(), options.stdin_fd, STDIN_FILENO, O_RDONLY);
  StdioAction(actions.get(), options.stdout_fd, STDOUT_FILENO, O_WRONLY);
  posix_spawn_file_actions_addopen(
      actions.get(), STDERR_FILENO,
      options.stderr_path.empty() ? "/dev/null" : options.stderr_path.c_str(),
      O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Comes after the stdio actions, since stdin_fd or stdout_fd may itself be 3 and has to be
  // copied before this replaces it.
  posix_spawn_file_actions_adddup2(actions.get(), report[1], kReportFd);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  std::unique_ptr<ChildProcess> child(new ChildProcess());
  // From here the destructor closes the read end, on the failure returns too.
  child->report_ = report[0];
  const PinnedThread pinned(options.cpu);  // the launcher and its child inherit it
  int failed =
      posix_spawn(&child->launcher_, argv[0], actions.get(), &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  // While our copy of the write end stayed open, a launcher that died would give no end of file,
  // and reads would last until their deadline.
  close(report[1]);
  if (failed != 0) {
    // The pid is unspecified after a failed spawn; -1 keeps the destructor from waiting on it.
    child->launcher_ = -1;
    *error = args[0] + ": " + std::strerror(failed);
    return nullptr;
  }
  std::string started = ReadLineBefore(child->report_, Steady::now() + std::chrono::seconds(10));
  int pid = 0;
  long long start_ns = 0;
  if (std::sscanf(started.c_str(), "%d %lld", &pid, &start_ns) != 2) {
    *error = "the launcher did not start " + options.argv[0];
    return nullptr;
  }
  child->pid_ = pid;
  child->started_ = MonotonicAt(start_ns);
  return child;
}

ChildProcess::~ChildProcess() {
  // The pid must be positive, as kill with -1 would signal every process we may signal. Only the
  // program is killed: the launcher then sees it end, reports and exits, which lets the waitpid
  // below return.
  if (!reaped_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    ReadReport(Steady::now() + std::chrono::seconds(10));
  }
  if (launcher_ > 0) {
    waitpid(launcher_, nullptr, 0);
  }
  if (report_ >= 0) {
    close(report_);
  }
}

std::optional<std::chrono::nanoseconds> ChildProcess::CpuTime() const {
  clockid_t clock;
  timespec ts;
  if (reaped_ || clock_getcpuclockid(pid_, &clock) != 0 || clock_gettime(clock, &ts) != 0) {
    return std::nullopt;
  }
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

std::optional<long> ChildProcess::VoluntarySwitches() const {
  if (reaped_) {
    return std::nullopt;
  }
  std::error_code error;
  long total = 0;
  bool any = false;
  // With `error` given, a missing task directory yields an empty range instead of an exception.
  // `any` then tells "nothing read" from a true total of 0.
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/task", error)) {
    if (std::optional<long> switches =
            StatusField(task.path() / "status", "voluntary_ctxt_switches:")) {
      total += *switches;
      any = true;
    }
  }
  return any ? std::optional<long>(total) : std::nullopt;
}

bool ChildProcess::ReadReport(Steady::time_point deadline) {
  std::string ended = ReadLineBefore(report_, deadline);
  int code = -1;
  long long end_ns = 0, utime = 0, stime = 0;
  long maxrss = 0, nvcsw = 0, nivcsw = 0;
  // Members change only when all seven numbers parse, so a missing or cut report leaves exit_code_
  // at -1.
  if (std::sscanf(ended.c_str(), "%d %lld %ld %lld %lld %ld %ld", &code, &end_ns, &maxrss, &utime,
                  &stime, &nvcsw, &nivcsw) != 7) {
    return false;
  }
  reaped_ = true;
  exit_code_ = code;
  ended_ = MonotonicAt(end_ns);
  usage_.ru_maxrss = maxrss;
  usage_.ru_utime = TimevalOf(utime);
  usage_.ru_stime = TimevalOf(stime);
  usage_.ru_nvcsw = nvcsw;
  usage_.ru_nivcsw = nivcsw;
  return true;
}

bool ChildProcess::Wait(std::chrono::milliseconds guard) {
  if (reaped_) {
    return true;
  }
  if (ReadReport(Steady::now() + guard)) {
    return true;
  }
  // The report is still read after the kill, so that ended() and usage() are filled in when it
  // comes.
  kill(pid_, SIGKILL);
  ReadReport(Steady::now() + std::chrono::seconds(10));
  return false;
}

// Linux gives ru_maxrss in KiB: 5120 becomes 5.0.
double ChildProcess::PeakMemoryMiB() const { return usage_.ru_maxrss / 1024.0; }

}  // namespace tornelle::bench
