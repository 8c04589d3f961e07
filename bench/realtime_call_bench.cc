// A whole validated call-back in real time: the door on the real clock, the
// POSIX files and the Linux port opener, against the simulated modem and
// caller behind the loopback RFC 2217 server (run on a thread of its own).
// The modem connects on the first attempt after a few milliseconds and the
// caller answers each prompt a few milliseconds after it arrived, so the
// run should last as long as the waits the door is meant to make, and no
// longer. The goal: the door's own overhead, the wall time less those
// waits and less the time the caller and the modem took by their script,
// stays within 5 % of the waits.
//
// Counters: wall_s (the whole run), prescribed_s (the waits this run
// calls for, from its configuration and the modem's reply), caller_s (the
// caller's think time between a prompt's arrival and the answer), modem_s
// (from the dial command to the modem's reply), slept_s (what the door's
// own sleeps asked for), overshoot_ms (how much longer those sleeps lasted)
// and overhead_pct.
//
// Arguments: 0 resets the modem and sends MODEMINIT whole (SLOWMODEM OFF);
// 1 skips the reset (NOATZ) and sends MODEMINIT a character at a time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/summary.h"
#include "call/door.h"
#include "platform/linux/clock_posix.h"
#include "platform/linux/display_stream.h"
#include "platform/linux/file_system_posix.h"
#include "platform/linux/keyboard_stream.h"
#include "platform/linux/port_opener_linux.h"
#include "platform/linux/system_posix.h"
#include "run/ending.h"
#include "run/exit_info.h"
#include "sim/rfc2217_server.h"
#include "sim/scenario.h"
#include "sim/simulation.h"

namespace tornelle::bench {
namespace {

using Steady = std::chrono::steady_clock;

constexpr char kModemInit[] = "ATE0V1X4|";  // as written in the configuration
constexpr char kConnectRate[] = "2400";
constexpr double kGoalPercent = 5;

// The modem answers the dial command 20 ms later: soon, yet surely after
// the door has purged its input for the reply. The caller thinks a few
// milliseconds after each prompt (TORNELLE_BENCH_CALLER_PAUSE_MS, default
// 5), so the answer does not land before the door's purge.
std::string ScenarioText(double caller_pause_ms) {
  return "caller-pause " + std::to_string(static_cast<int>(caller_pause_ms)) + "ms\n" + R"(
start online 2400
echo off
verbose on
dial 555-1234 connect 2400 after 20ms
dial default no-carrier after 30s
typing 0
script first-call
  expect "Select a Phone Number or Option: "
  send "1\r"
  expect "<Y/N>"
  send "N\r"
  expect "Press <ENTER>."
  send "\r"
end
script call-back
  expect "Please enter your password carefully: "
  send "secret\r"
  expect "Hit Any Key..."
  send "\r"
end
)";
}

std::string Config(const std::string& dir, uint16_t port, bool slow_modem) {
  std::string c;
  auto line = [&](const std::string& text) { c += text + "\r\n"; };
  line("SYSOPNAME Jane Sysop");
  line("SYSNAME1 The Test Board");
  line("SYSNAME2 Open all night");
  line("PORTDEVICE rfc2217://127.0.0.1:" + std::to_string(port));
  line("LOGPATH " + dir + "/tn.log");
  line("EXITINFOPATH " + dir + "/exitinfo.bbs");
  line("USERDIR " + dir + "/dupes.dat");
  line("BADNUMBER " + dir + "/bad.txt");
  line("VALIDGOODBYE " + dir + "/valid.txt");
  line("INVALIDGOODBYE " + dir + "/invalid.txt");
  line("USERTIMEOUT 10");  // the caller answers in milliseconds; a lost answer ends soon
  line("MODEMTIMEOUT 45");
  line("MAXATTEMPTS 1");
  line("WAITTIME 0");
  line(slow_modem ? "MODEMRESET NOATZ" : "MODEMRESET ATZ|");
  line(std::string("MODEMINIT ") + kModemInit);
  if (!slow_modem) line("SLOWMODEM OFF");
  line("DIALPREFIX ATDT");
  line("OFFHOOK ATH1");
  line("ONHOOK ATH0");
  line("QUICKPHONE DATAPHONE");
  line("QUICKPHONE HOMEPHONE");
  line("YOURCITYST Springfield");
  line("SECLEVEL 50");
  line("TIMELIMIT 90");
  line("AFLAG NNNNNNNX");
  line("HITANYKEY YES");
  return c;
}

std::string DropFile() {
  ExitInfoRecord record;
  record.SetWord(ExitInfoRecord::kBaudRate, 2400);
  record.SetString(ExitInfoRecord::kUserName, 35, "John Smith");
  record.SetString(ExitInfoRecord::kPassword, 15, "SECRET");
  record.SetString(ExitInfoRecord::kDataPhone, 12, "555-1234");
  record.SetString(ExitInfoRecord::kHomePhone, 12, "555-9876");
  return record.Image();
}

// The waits this run calls for, in PC clock ticks (18 to a "second").
struct PrescribedWaits {
  uint32_t ticks = 0;
  double seconds() const { return ticks / kTicksPerSecond; }
};

PrescribedWaits WaitsFor(bool slow_modem) {
  constexpr uint32_t kSecond = 18;
  constexpr uint32_t kHangUp = 2 * kSecond;  // DTR low 1 s, then 1 s after raising it
  constexpr uint32_t kWaitTime = 0;          // WAITTIME 0
  PrescribedWaits w;
  w.ticks += kSecond;                        // after the port is opened
  w.ticks += kHangUp + kWaitTime + kHangUp;  // the line released after "Click!"
  if (!slow_modem) w.ticks += kSecond;       // after MODEMRESET
  if (slow_modem) {
    std::string init = kModemInit;  // "|" goes out as one carriage return
    w.ticks += 3 * static_cast<uint32_t>(init.size());
  } else {
    w.ticks += kSecond;  // after MODEMINIT whole
  }
  w.ticks += kHangUp;  // at the top of the one dial attempt
  const std::string reply = std::string("\r\nCONNECT ") + kConnectRate + "\r\n";
  w.ticks += static_cast<uint32_t>(reply.size());  // a tick after each reply character
  w.ticks += 2 * kSecond;                          // after carrier is seen
  w.ticks += kSecond + kSecond;                    // at the start and end of the conversation
  return w;
}

// The real clock, adding up what the door's sleeps asked for and how long
// they really lasted.
class TimingClock : public Clock {
 public:
  explicit TimingClock(RealClock& clock) : clock_(clock) {}
  MonoTime Now() override { return clock_.Now(); }
  LocalTime Local() override { return clock_.Local(); }
  void SleepUntil(MonoTime until) override {
    const MonoTime start = clock_.Now();
    clock_.SleepUntil(until);
    if (until > start) asked_ += until - start;
    slept_ += clock_.Now() - start;
  }
  void WaitForActivity(MonoTime deadline) override { clock_.WaitForActivity(deadline); }

  MonoTime asked() const { return asked_; }
  MonoTime slept() const { return slept_; }

 private:
  RealClock& clock_;
  MonoTime asked_{0};
  MonoTime slept_{0};
};

// The simulator's events, stamped on the steady clock as they happen.
struct StampedEvent {
  Steady::time_point at;
  std::string line;
};

bool Has(const std::string& line, const char* kind) { return line.find(kind) != std::string::npos; }

// The caller's think time: from each match of a prompt to the answer sent.
// The modem's time: from the dial command to its result.
void CallerAndModemTime(const std::vector<StampedEvent>& events, double* caller_s,
                        double* modem_s) {
  *caller_s = *modem_s = 0;
  Steady::time_point matched, dialled;
  bool prompt_seen = false, dial_seen = false;
  for (const StampedEvent& e : events) {
    if (Has(e.line, " CALLER matched ")) {
      matched = e.at;
      prompt_seen = true;
    }
    if (Has(e.line, " CALLER send ") && prompt_seen) {
      *caller_s += std::chrono::duration<double>(e.at - matched).count();
      prompt_seen = false;
    }
    if (Has(e.line, " DIAL ")) {
      dialled = e.at;
      dial_seen = true;
    }
    if (Has(e.line, " RESULT ") && dial_seen) {
      *modem_s += std::chrono::duration<double>(e.at - dialled).count();
      dial_seen = false;
    }
  }
}

// A scratch directory with the drop file and the goodbye texts.
class Workspace {
 public:
  Workspace() {
    char dir[] = "/tmp/tornelle-realtime-XXXXXX";
    dir_ = mkdtemp(dir) ? dir : "";
  }
  ~Workspace() {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  const std::string& dir() const { return dir_; }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }

 private:
  std::string dir_;
};

// The door's real platform, with the local screen into /dev/null and a
// keyboard nobody types on.
class RealDoor {
 public:
  explicit RealDoor(const std::string& lock_dir)
      : ports_(&real_clock_, lock_dir),
        null_fd_(open("/dev/null", O_WRONLY | O_CLOEXEC)),
        display_(null_fd_) {
    if (pipe2(keys_, O_CLOEXEC | O_NONBLOCK) != 0) keys_[0] = keys_[1] = -1;
    keyboard_ = std::make_unique<StreamKeyboard>(keys_[0]);
    watch_ = std::make_unique<PollRegistration>(&real_clock_, keyboard_.get());
    platform_ = std::make_unique<Platform>(
        Platform{clock_, files_, ports_, *keyboard_, display_, system_, [] {}});
  }
  ~RealDoor() {
    watch_.reset();
    keyboard_.reset();
    for (int fd : keys_) {
      if (fd >= 0) close(fd);
    }
    if (null_fd_ >= 0) close(null_fd_);
  }
  RealDoor(const RealDoor&) = delete;
  RealDoor& operator=(const RealDoor&) = delete;

  int Run(const std::string& config_path) { return RunDoor(*platform_, {config_path}); }
  const TimingClock& clock() const { return clock_; }

 private:
  RealClock real_clock_;
  TimingClock clock_{real_clock_};
  PosixFileSystem files_;
  LinuxPortOpener ports_;
  int null_fd_;
  StreamDisplay display_;
  int keys_[2] = {-1, -1};
  std::unique_ptr<StreamKeyboard> keyboard_;
  std::unique_ptr<PollRegistration> watch_;
  PosixSystem system_;
  std::unique_ptr<Platform> platform_;
};

void BM_RealTimeValidatedCall(benchmark::State& state) {
  const bool slow_modem = state.range(0) != 0;
  sim::Scenario scenario;
  std::string error;
  const double caller_pause_ms = EnvNumber("TORNELLE_BENCH_CALLER_PAUSE_MS", 5);
  if (!sim::ParseScenario(ScenarioText(caller_pause_ms), &scenario, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const PrescribedWaits prescribed = WaitsFor(slow_modem);
  double wall_s = 0, caller_s = 0, modem_s = 0, slept_s = 0, overshoot_s = 0;
  for (auto _ : state) {
    Workspace work;
    sim::Simulation sim{sim::Scenario(scenario)};
    std::vector<StampedEvent> events;
    sim.log().SetListener([&](const std::string& line) {
      events.push_back({Steady::now(), line});
    });
    sim::Rfc2217Server server(sim.modem(), &sim.log());
    if (work.dir().empty() || !server.Listen(0, &error)) {
      state.SkipWithError(("no workspace or server: " + error).c_str());
      return;
    }
    work.Write("tn.cfg", Config(work.dir(), server.port(), slow_modem));
    work.Write("exitinfo.bbs", DropFile());
    work.Write("valid.txt", "You are validated.\r\n");
    work.Write("invalid.txt", "Sorry.\r\n");
    std::string serve_error;
    std::thread serving([&] { server.Serve(&serve_error); });

    auto door = std::make_unique<RealDoor>(work.dir());
    const Steady::time_point start = Steady::now();
    const int code = door->Run(work.dir() + "/tn.cfg");
    const Steady::time_point end = Steady::now();
    server.Stop();
    serving.join();
    if (code != kExitValidated) {
      // The simulator's story shows where the call went astray.
      for (const StampedEvent& e : events) std::fprintf(stderr, "%s\n", e.line.c_str());
      state.SkipWithError(("the call ended with exit code " + std::to_string(code)).c_str());
      return;
    }
    wall_s = std::chrono::duration<double>(end - start).count();
    CallerAndModemTime(events, &caller_s, &modem_s);
    slept_s = std::chrono::duration<double>(door->clock().asked()).count();
    overshoot_s =
        std::chrono::duration<double>(door->clock().slept() - door->clock().asked()).count();
    state.SetIterationTime(wall_s);
  }
  const double overhead_s = wall_s - prescribed.seconds() - caller_s - modem_s;
  const double percent = 100 * overhead_s / prescribed.seconds();
  state.counters["wall_s"] = wall_s;
  state.counters["prescribed_s"] = prescribed.seconds();
  state.counters["caller_s"] = caller_s;
  state.counters["modem_s"] = modem_s;
  state.counters["slept_s"] = slept_s;
  state.counters["overshoot_ms"] = 1000 * overshoot_s;
  state.counters["overhead_pct"] = percent;
  char figure[256];
  std::snprintf(figure, sizeof figure,
                "%s: wall %.3f s = waits %.3f s + caller %.3f s + modem %.3f s + door %.3f s "
                "(%.2f %% of the waits; door's sleeps asked %.3f s, overshot %.1f ms)",
                slow_modem ? "NOATZ, slow init" : "ATZ, fast init", wall_s, prescribed.seconds(),
                caller_s, modem_s, overhead_s, percent, slept_s, 1000 * overshoot_s);
  Summarize("real-time validated call: door's own delay <= 5 % of the prescribed waits", figure,
            percent <= kGoalPercent);
}
BENCHMARK(BM_RealTimeValidatedCall)
    ->ArgName("slow_modem")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tornelle::bench
