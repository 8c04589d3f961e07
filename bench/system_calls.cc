/*
 * Counts a running process's system calls by running strace beside it as a child. Attach returns
 * once strace's error output shows it attached; Stop interrupts strace, waits for its exit and
 * takes the total from the summary in the scratch directory. Stop needs the child that a
 * successful Attach leaves in strace_.
 */
#include "bench/system_calls.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

namespace tornelle::bench {
namespace {

constexpr char kStrace[] = "/usr/bin/strace";

// The calls column of strace's closing "total" line.
std::optional<long> TotalCalls(const std::string& summary) {
  std::istringstream lines(summary);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) {
      fields.push_back(word);
    }
    // "% time, seconds, usecs/call, calls, [errors,] total"
    if (fields.size() >= 5 && fields.back() == "total") {
      // Indexed from the front because the errors column may be absent: "100.00 0.002 4 500 total"
      // and "100.00 0.002 4 500 7 total" both give 500.
      return std::stol(fields[3]);
    }
  }
  return std::nullopt;
}

}  // namespace

std::unique_ptr<SystemCallCount> SystemCallCount::Attach(pid_t pid, std::string* error) {
  if (access(kStrace, X_OK) != 0) {
    *error = "no strace (Debian package strace)";
    return nullptr;
  }
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<SystemCallCount> count(new SystemCallCount());
  SpawnOptions options;
  options.argv = {kStrace, "-f", "-c", "-o", count->scratch_.PathOf("calls"), "-p",
                  std::to_string(pid)};
  options.stderr_path = count->scratch_.PathOf("strace.err");
  count->strace_ = ChildProcess::Spawn(options, error);
  if (!count->strace_) {
    return nullptr;
  }
  // strace names each thread it attached to on its standard error.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (count->scratch_.Read("strace.err").find("attached") == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) {
      *error = "strace did not attach: " + count->scratch_.Read("strace.err");
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // every thread, not just one
  return count;
}

std::optional<long> SystemCallCount::Stop() {
  // SIGINT makes strace detach and write its table, so the file is read only after the exit.
  kill(strace_->pid(), SIGINT);
  if (!strace_->Wait(std::chrono::seconds(10))) {
    return std::nullopt;
  }
  return TotalCalls(scratch_.Read("calls"));
}

}  // namespace tornelle::bench
