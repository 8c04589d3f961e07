// tornelle_bench_launcher PROGRAM [ARGS...]: starts PROGRAM as its child
// and reports on descriptor 3, one line each: "PID START_NS" once it is
// started, and "STATUS END_NS MAXRSS_KIB UTIME_US STIME_US NVCSW NIVCSW"
// once it has ended (times on CLOCK_MONOTONIC). The benchmarks start every
// program through it: a child's peak memory from wait4 also holds the
// memory of the process it was forked from, and this one is small, where
// the benchmark program is not.
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr int kReportFd = 3;

long long MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

long long Micros(const timeval& tv) {
  return static_cast<long long>(tv.tv_sec) * 1000000LL + tv.tv_usec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || fcntl(kReportFd, F_SETFD, FD_CLOEXEC) != 0) {
    return 127;
  }
  const long long start = MonotonicNs();
  pid_t child = fork();
  if (child < 0) {
    return 127;
  }
  if (child == 0) {
    execv(argv[1], argv + 1);
    _exit(127);
  }
  dprintf(kReportFd, "%d %lld\n", static_cast<int>(child), start);
  int status = 0;
  rusage usage{};
  pid_t got;
  do {
    got = wait4(child, &status, 0, &usage);
  } while (got < 0 && errno == EINTR);
  const long long end = MonotonicNs();
  const int code = got == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  dprintf(kReportFd, "%d %lld %ld %lld %lld %ld %ld\n", code, end, usage.ru_maxrss,
          Micros(usage.ru_utime), Micros(usage.ru_stime), usage.ru_nvcsw, usage.ru_nivcsw);
  return 0;
}
