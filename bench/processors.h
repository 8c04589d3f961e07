// Two processors of those the benchmark may run on, one for the far end
// that reads and one for the program that sends (the door or its raw
// counterpart), so that neither runs on the other's processor: a real far
// end is on another machine. Only the benchmark pins; the door never does.
#ifndef TORNELLE_BENCH_PROCESSORS_H_
#define TORNELLE_BENCH_PROCESSORS_H_

#include <sched.h>

#include <optional>

namespace tornelle::bench {

struct ProcessorPair {
  int reader = -1;
  int sender = -1;
};

/// The first two processors the benchmark was allowed when it started
/// (`taskset` chooses them); nothing when it has only one.
std::optional<ProcessorPair> SeparateProcessors();

/// The processor of the pair for the sender, and the reader's; -1 when
/// there is no pair.
int SenderCpu();
int ReaderCpu();

/// Keeps the calling thread on `cpu` while it lives (-1: anywhere it was).
class PinnedThread {
 public:
  explicit PinnedThread(int cpu);
  ~PinnedThread();
  PinnedThread(const PinnedThread&) = delete;
  PinnedThread& operator=(const PinnedThread&) = delete;

 private:
  bool pinned_ = false;
  cpu_set_t before_;
};

}  // namespace tornelle::bench

#endif  // TORNELLE_BENCH_PROCESSORS_H_
