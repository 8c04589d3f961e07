// The local display's speed goal: ShowFile of 1 MiB in DIRECT mode with the
// screen drawn on a terminal keeps at least half the throughput the same run
// reaches with no terminal (the plain stream into /dev/null). The terminal
// is a pseudo-terminal of 80 x 25 given to curses as its standard input and
// output, with a reader draining it as a terminal emulator would; the port
// is a loopback RFC 2217 server reading as fast as it can.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench/door_harness.h"
#include "bench/far_end.h"
#include "bench/settings.h"
#include "bench/spread.h"
#include "bench/summary.h"
#include "bench/text_file.h"
#include "platform/linux/display_curses.h"
#include "run/ending.h"
#include "terminal/dialogue.h"

namespace tornelle::bench {
namespace {

using Steady = std::chrono::steady_clock;

// A pseudo-terminal standing in for the operator's terminal while it lives:
// stdin and stdout point at its slave, and its master is drained.
class BorrowedTerminal {
 public:
  BorrowedTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 ||
        ptsname_r(master_, name, sizeof name) != 0)
      return;
    int slave = open(name, O_RDWR | O_NOCTTY);
    if (slave < 0) return;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ioctl(slave, TIOCSWINSZ, &size);
    std::fflush(stdout);
    saved_in_ = dup(STDIN_FILENO);
    saved_out_ = dup(STDOUT_FILENO);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    close(slave);
    const char* term = getenv("TERM");
    saved_term_ = term ? term : "";
    setenv("TERM", "xterm-256color", 1);
    drain_ = std::thread([this] {
      char chunk[65536];
      while (!stop_) {
        pollfd readable{master_, POLLIN, 0};
        if (poll(&readable, 1, 20) > 0)
          drawn_ += std::max<ssize_t>(0, read(master_, chunk, sizeof chunk));
      }
    });
  }
  ~BorrowedTerminal() {
    if (saved_out_ >= 0) {
      std::fflush(stdout);
      dup2(saved_in_, STDIN_FILENO);
      dup2(saved_out_, STDOUT_FILENO);
      close(saved_in_);
      close(saved_out_);
      if (saved_term_.empty()) {
        unsetenv("TERM");
      } else {
        setenv("TERM", saved_term_.c_str(), 1);
      }
    }
    stop_ = true;
    if (drain_.joinable()) drain_.join();
    if (master_ >= 0) close(master_);
  }
  bool ok() const { return saved_out_ >= 0; }
  /// Bytes the terminal was sent so far.
  size_t drawn() const { return drawn_; }

 private:
  int master_ = -1;
  int saved_in_ = -1;
  int saved_out_ = -1;
  std::string saved_term_;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> drawn_{0};
  std::thread drain_;
};

// Seconds ShowFile took in DIRECT mode on `display` (null: no terminal).
double ShowFileSeconds(benchmark::State& state, FarEnd& far_end, Display* display) {
  const std::string& contents = MegabyteFile();
  DoorOptions options;
  options.device = far_end.device();
  options.direct = true;
  options.display = display;
  far_end.ExpectConnection();
  DoorHarness door(options);
  std::string error;
  if (!door.OpenPort(&error) || !far_end.Connected()) {
    state.SkipWithError(("port did not open: " + error).c_str());
    return 0;
  }
  // ShowFile reads its file from disk a block at a time, as a run does.
  std::string name = "/tmp/tornelle-bench-goodbye-XXXXXX";
  const int fd = mkstemp(name.data());
  const bool written = fd >= 0 && write(fd, contents.data(), contents.size()) ==
                                      static_cast<ssize_t>(contents.size());
  if (fd >= 0) close(fd);
  if (!written) {
    unlink(name.c_str());
    state.SkipWithError("cannot write the goodbye file");
    return 0;
  }
  FarEndReader reader(far_end, contents.size());
  Steady::time_point start = Steady::now();
  try {
    door.run().dialogue.ShowFile(name);
    door.run().Platform.display.PresentNow(door.run().screen.image());
  } catch (const RunEnded&) {
  }
  Steady::time_point shown = Steady::now();
  unlink(name.c_str());
  if (reader.Join() != contents.size()) return 0;
  return std::chrono::duration<double>(std::max(shown, reader.finished()) - start).count();
}

void BM_ShowFileOnTerminal(benchmark::State& state) {
  const int rounds = static_cast<int>(EnvNumber("TORNELLE_BENCH_ROUNDS", Runs()));
  auto far_end = FarEnd::NetworkPort();
  if (!far_end) {
    return state.SkipWithError("no far end");
  }
  const double mib = static_cast<double>(MegabyteFile().size()) / (1 << 20);
  for (auto _ : state) {
    std::vector<double> plain, drawn, ratios;  // MiB/s of each round
    size_t terminal_bytes = 0;
    for (int round = 0; round < rounds; ++round) {
      double seconds = ShowFileSeconds(state, *far_end, nullptr);
      BorrowedTerminal terminal;
      if (!terminal.ok()) {
        return state.SkipWithError("no pseudo-terminal for curses");
      }
      std::string error;
      std::unique_ptr<CursesDisplay> curses = CursesDisplay::Open(&error);
      if (!curses) {
        return state.SkipWithError(("curses: " + error).c_str());
      }
      double drawn_seconds = ShowFileSeconds(state, *far_end, curses.get());
      curses.reset();
      terminal_bytes = terminal.drawn();
      if (seconds <= 0 || drawn_seconds <= 0) {
        return state.SkipWithError("the file did not come whole");
      }
      plain.push_back(mib / seconds);
      drawn.push_back(mib / drawn_seconds);
      ratios.push_back(seconds / drawn_seconds);
    }
    Spread ratio = SpreadOf(ratios);
    state.SetIterationTime(mib / SpreadOf(drawn).median);
    state.counters["no_terminal_MiBps"] = SpreadOf(plain).median;
    state.counters["terminal_MiBps"] = SpreadOf(drawn).median;
    state.counters["ratio"] = ratio.median;
    state.counters["terminal_bytes"] = static_cast<double>(terminal_bytes);
    AddFigure({Section::kOther, "ShowFile 1 MiB DIRECT drawn on an 80x25 terminal, rfc2217",
               FormatSpread(SpreadOf(drawn), "%.0f", "MiB/s"),
               FormatSpread(SpreadOf(plain), "%.0f", "MiB/s") + " no terminal",
               FormatSpread(ratio, "%.2f"), ">= 0.5", ratio.median >= 0.5});
  }
}
BENCHMARK(BM_ShowFileOnTerminal)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tornelle::bench
