/*
 * Makes a blocked call fail with EINTR by sending SIGUSR1 to its thread. Interrupt first waits
 * until /proc shows the thread asleep in a call, sends the signal, then waits for the handler to
 * raise a shared counter before the next round. An InterruptingSignal must be alive meanwhile, as
 * its constructor installs the handler that counts.
 */
#include "platform/testing/interrupting_signal.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace tornelle {
namespace {

using std::chrono::milliseconds;

std::atomic<int> g_delivered{0};

void CountDelivery(int) { ++g_delivered; }

}  // namespace

bool WaitUntilAsleepInACall(pid_t process, pid_t thread) {
  const std::string task = "/proc/" + std::to_string(process) + "/task/" + std::to_string(thread);
  for (int i = 0; i < 2000; ++i) {
    std::ifstream syscall_file(task + "/syscall");
    std::string number;
    syscall_file >> number;
    std::ifstream stat(task + "/stat");
    std::string line;
    std::getline(stat, line);
    // The thread name stands in parentheses and may itself contain ')', so the search starts from
    // the end; the state letter follows after one space.
    const size_t after_name = line.rfind(')');
    const bool sleeping = after_name != std::string::npos && after_name + 2 < line.size() &&
                          line[after_name + 2] == 'S';
    if (sleeping && !number.empty() && number != "running") {
      return true;
    }
    std::this_thread::sleep_for(milliseconds(1));
  }
  return false;
}

InterruptingSignal::InterruptingSignal() {
  struct sigaction action {};
  action.sa_handler = CountDelivery;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the interrupted call fails with EINTR
  sigaction(SIGUSR1, &action, &previous_);
}

InterruptingSignal::~InterruptingSignal() { sigaction(SIGUSR1, &previous_, nullptr); }

bool InterruptingSignal::Interrupt(pthread_t thread, pid_t tid, int times) {
  for (int i = 0; i < times; ++i) {
    if (!WaitUntilAsleepInACall(getpid(), tid)) {
      return false;
    }
    // Read before sending, so that a delivery right after pthread_kill is not missed.
    const int before = g_delivered;
    pthread_kill(thread, SIGUSR1);
    for (int wait = 0; g_delivered == before; ++wait) {
      if (wait == 2000) {
        return false;
      }
      std::this_thread::sleep_for(milliseconds(1));
    }
  }
  return true;
}

pid_t InterruptingSignal::ThisThread() { return static_cast<pid_t>(syscall(SYS_gettid)); }

}  // namespace tornelle
