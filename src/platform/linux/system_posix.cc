#include "platform/linux/system_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace tornelle {
namespace {

constexpr char kDefaultShell[] = "/bin/sh";

std::string ChooseProgram(const std::string& command) {
  if (!command.empty()) {
    return command;
  }
  const char* shell = getenv("SHELL");
  return shell != nullptr && *shell != '\0' ? shell : kDefaultShell;
}

// Signals the door ignores for itself; the child gets the defaults.
constexpr int kIgnoredByTheDoor[] = {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ};
// Signals the door handles; the child gets the defaults unless the board
// ignores them.
constexpr int kHandledByTheDoor[] = {SIGHUP, SIGTERM};

// In the child, which starts with every signal blocked (none may reach the
// door's handler here): the signals, the mask `mask`, the input, then the
// program. Only async-signal-safe calls from here on; exec's errno goes
// back through `report`.
[[noreturn]] void StartChild(const std::string& program, int report, const sigset_t& mask) {
  for (int number : kIgnoredByTheDoor) {
    signal(number, SIG_DFL);
  }
  for (int number : kHandledByTheDoor) {
    struct sigaction now {};
    if (sigaction(number, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) {
      signal(number, SIG_DFL);
    }
  }
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  if (!isatty(STDIN_FILENO)) {
    const int null_input = open("/dev/null", O_RDONLY);
    if (null_input >= 0 && null_input != STDIN_FILENO) {
      dup2(null_input, STDIN_FILENO);
      close(null_input);
    }
  }
  const bool command_line = program.find_first_of(" \t") != std::string::npos;
  if (command_line) {
    execl(kDefaultShell, kDefaultShell, "-c", program.c_str(), static_cast<char*>(nullptr));
  } else {
    execlp(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
  }
  const int failure = errno;
  ssize_t ignored = write(report, &failure, sizeof(failure));
  (void)ignored;
  _exit(127);
}

/// Waits for `child`; the operator's interrupt keys belong to it meanwhile.
void WaitForChild(pid_t child) {
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::vector<std::string> PosixSystem::Environment() {
  std::vector<std::string> strings;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    strings.emplace_back(*entry);
  }
  return strings;
}

std::optional<StopRequest> PosixSystem::TakeStopRequest() {
  return signals_ != nullptr ? signals_->Take() : std::nullopt;
}

bool PosixSystem::RunShell(const std::string& command, std::string* error) {
  const std::string program = ChooseProgram(command);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    *error = std::string("cannot start ") + program + ": " + strerror(errno);
    return false;
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction old_interrupt {
  }, old_quit{};
  sigaction(SIGINT, &ignore, &old_interrupt);
  sigaction(SIGQUIT, &ignore, &old_quit);

  sigset_t all, mask;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &mask);
  const pid_t child = fork();
  if (child == 0) {
    StartChild(program, report[1], mask);
  }
  const int fork_failure = errno;
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  close(report[1]);
  bool started = true;
  if (child < 0) {
    *error = std::string("cannot start ") + program + ": " + strerror(fork_failure);
    started = false;
  } else {
    int exec_failure = 0;
    ssize_t n;
    do {
      n = read(report[0], &exec_failure, sizeof(exec_failure));
    } while (n < 0 && errno == EINTR);
    WaitForChild(child);
    if (n == static_cast<ssize_t>(sizeof(exec_failure))) {
      *error = std::string("cannot start ") + program + ": " + strerror(exec_failure);
      started = false;
    }
  }
  close(report[0]);
  sigaction(SIGINT, &old_interrupt, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  return started;
}

}  // namespace tornelle
