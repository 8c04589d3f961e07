#include "testing/child_guard.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

namespace tornelle {
namespace {

// The owner's pid and the time: a program run again by exec keeps its pid,
// a helper a test starts of the same program has another.
std::string MarkFor(pid_t pid) { return std::to_string(pid) + "." + std::to_string(time(nullptr)); }

bool IsOwner(const char* mark) { return std::atol(mark) == getpid(); }

bool EnvironmentHolds(pid_t pid, const std::string& entry) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  const std::string environment(std::istreambuf_iterator<char>(in), {});
  for (size_t at = 0; at < environment.size(); at = environment.find('\0', at) + 1) {
    if (environment.compare(at, entry.size() + 1, entry.c_str(), entry.size() + 1) == 0) {
      return true;
    }
    if (environment.find('\0', at) == std::string::npos) {
      break;
    }
  }
  return false;
}

// In the guard: waits for the owner to end, then kills what it left until
// nothing is left (a process killed mid-fork may leave a child).
[[noreturn]] void Guard(int owner, const std::string& mark) {
  pollfd ended{owner, POLLIN, 0};
  while (poll(&ended, 1, -1) < 0 && errno == EINTR) {
  }
  for (int round = 0; round < 50 && KillMarked(mark.c_str()) > 0; ++round) {
    usleep(20000);
  }
  _exit(0);
}

// Starts the guard as a grandchild in a session of its own, holding none of
// the owner's descriptors (a pipe it kept open would keep CTest waiting)
// and out of reach of a signal to the owner's process group.
void StartGuard(const std::string& mark) {
  const int owner = static_cast<int>(syscall(SYS_pidfd_open, getpid(), 0));
  if (owner < 0) {
    return;
  }
  const pid_t first = fork();
  if (first == 0) {
    if (fork() == 0) {
      setsid();
      dup2(owner, 3);
      syscall(SYS_close_range, 4U, ~0U, 0U);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      Guard(3, mark);
    }
    _exit(0);
  }
  close(owner);
  if (first > 0) {
    waitpid(first, nullptr, 0);
  }
}

}  // namespace

int KillMarked(const char* mark) {
  const std::string entry = std::string(kChildGuardVariable) + "=" + mark;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) {
    return 0;
  }
  int killed = 0;
  while (const dirent* process = readdir(proc)) {
    const pid_t pid = std::atoi(process->d_name);
    if (pid > 0 && pid != getpid() && EnvironmentHolds(pid, entry) && kill(pid, SIGKILL) == 0) {
      ++killed;
    }
  }
  closedir(proc);
  return killed;
}

void GuardChildren(char** argv) {
  const char* mark = std::getenv(kChildGuardVariable);
  if (mark == nullptr) {
    // Again, with the mark in the environment the program starts with:
    // /proc shows that one, for this process and for every fork of it.
    setenv(kChildGuardVariable, MarkFor(getpid()).c_str(), 1);
    execv("/proc/self/exe", argv);
    return;  // unguarded, but the tests still run
  }
  if (IsOwner(mark)) {
    StartGuard(mark);
  }
}

}  // namespace tornelle
