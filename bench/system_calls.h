// Counts the system calls of a running program from outside: `strace -c`
// attached to all its threads for a while, then detached. The program runs
// slower while it is traced, so nothing is timed meanwhile.
#ifndef TORNELLE_BENCH_SYSTEM_CALLS_H_
#define TORNELLE_BENCH_SYSTEM_CALLS_H_

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "bench/child_process.h"
#include "bench/node_directory.h"

namespace tornelle::bench {

class SystemCallCount {
 public:
  /// Attaches to `pid` and returns once it is traced; null with `error`
  /// when strace is missing or cannot attach.
  static std::unique_ptr<SystemCallCount> Attach(pid_t pid, std::string* error);
  /// Detaches; the calls made since Attach, or nothing when strace failed.
  std::optional<long> Stop();

 private:
  SystemCallCount() = default;

  NodeDirectory scratch_;
  std::unique_ptr<ChildProcess> strace_;
};

}  // namespace tornelle::bench

#endif  // TORNELLE_BENCH_SYSTEM_CALLS_H_
