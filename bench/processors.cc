/*
 * Reads the calling thread's affinity mask once, keeps the first two processors found, and pins
 * threads to one for a scope.
 */
#include "bench/processors.h"

namespace tornelle::bench {
namespace {

std::optional<ProcessorPair> FirstTwo() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
    return std::nullopt;
  }
  ProcessorPair pair;
  for (int cpu = 0; cpu < CPU_SETSIZE && pair.sender < 0; ++cpu) {
    // Fills reader first, then sender: a mask of 2, 5 and 7 gives reader 2, sender 5; a lone
    // processor leaves sender at -1.
    if (CPU_ISSET(cpu, &allowed)) {
      (pair.reader < 0 ? pair.reader : pair.sender) = cpu;
    }
  }
  return pair.sender < 0 ? std::nullopt : std::optional<ProcessorPair>(pair);
}

}  // namespace

std::optional<ProcessorPair> SeparateProcessors() {
  static const std::optional<ProcessorPair> pair = FirstTwo();  // before anyone pins
  return pair;
}

int SenderCpu() {
  const std::optional<ProcessorPair> cpus = SeparateProcessors();
  return cpus ? cpus->sender : -1;
}

int ReaderCpu() {
  const std::optional<ProcessorPair> cpus = SeparateProcessors();
  return cpus ? cpus->reader : -1;
}

PinnedThread::PinnedThread(int cpu) {
  // Leaving here keeps pinned_ false, so the destructor never applies an unfilled before_.
  if (cpu < 0 || sched_getaffinity(0, sizeof before_, &before_) != 0) {
    return;
  }
  cpu_set_t only;
  CPU_ZERO(&only);
  CPU_SET(cpu, &only);
  pinned_ = sched_setaffinity(0, sizeof only, &only) == 0;
}

PinnedThread::~PinnedThread() {
  if (pinned_) {
    // 0 means the calling thread, so destruction must happen on the thread that constructed it.
    sched_setaffinity(0, sizeof before_, &before_);
  }
}

}  // namespace tornelle::bench
