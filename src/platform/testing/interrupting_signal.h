// Interrupted system calls on purpose: a signal whose handler does nothing
// and which restarts no call, sent to a thread while it is blocked in one,
// so that the call fails with EINTR as it may under a board that signals
// its door.
#ifndef TORNELLE_PLATFORM_TESTING_INTERRUPTING_SIGNAL_H_
#define TORNELLE_PLATFORM_TESTING_INTERRUPTING_SIGNAL_H_

#include <pthread.h>
#include <signal.h>
#include <sys/types.h>

namespace tornelle {

/// Waits (up to two seconds) until thread `thread` of process `process` is
/// asleep in a system call; false when it does not get there.
bool WaitUntilAsleepInACall(pid_t process, pid_t thread);

/// Installs the handler for SIGUSR1 while it lives.
class InterruptingSignal {
 public:
  InterruptingSignal();
  ~InterruptingSignal();
  InterruptingSignal(const InterruptingSignal&) = delete;
  InterruptingSignal& operator=(const InterruptingSignal&) = delete;

  /// Interrupts `thread` (kernel thread id `tid`) `times` times, each time
  /// once it is asleep in a system call. False when it did not block in
  /// time (it may have ended) or the signal was not taken.
  bool Interrupt(pthread_t thread, pid_t tid, int times);

  /// The calling thread's kernel id, for Interrupt.
  static pid_t ThisThread();

 private:
  struct sigaction previous_ {};
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_TESTING_INTERRUPTING_SIGNAL_H_
