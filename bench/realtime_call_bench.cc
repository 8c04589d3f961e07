// A whole validated call-back in real time: the real `tornelle` against
// `tornelle-sim` (the modem and the caller behind a loopback RFC 2217
// port), every run of both kinds side by side. The modem connects on the
// first attempt after 20 ms and the caller answers each prompt a few
// milliseconds after it came, so a run should last as long as the waits the
// door is meant to make, and no longer. The door's figure is its wall time
// from start to exit; the limit beside it is the prescribed waits of the
// run plus the time the caller and the modem took by their script (from
// the simulator's event log). Goal: at most 1.05 x that. The peak memory of
// the whole run (wait4's maximum resident set) is a figure of its own.
//
// Kinds: the modem reset and MODEMINIT sent whole (SLOWMODEM OFF), or no
// reset (NOATZ) and MODEMINIT a character at a time.
//
// Environment: TORNELLE_BENCH_CALLER_PAUSE_MS (the caller's pause, 5).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/door_process.h"
#include "bench/operator_keyboard.h"
#include "bench/settings.h"
#include "bench/spread.h"
#include "bench/summary.h"
#include "platform/clock.h"
#include "run/ending.h"

namespace tornelle::bench {
namespace {

using Steady = std::chrono::steady_clock;

constexpr char kModemInit[] = "ATE0V1X4|";  // as written in the configuration
constexpr char kConnectRate[] = "2400";
constexpr double kGoal = 1.05;
constexpr double kMemoryGoalMiB = 4.0;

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

std::string Config(uint16_t port, bool slow_modem) {
  std::string c;
  auto line = [&](const std::string& text) { c += text + "\r\n"; };
  line("SYSOPNAME Jane Sysop");
  line("SYSNAME1 The Test Board");
  line("SYSNAME2 Open all night");
  line("PORTDEVICE rfc2217://127.0.0.1:" + std::to_string(port));
  line("LOGPATH tn.log");
  line("EXITINFOPATH exitinfo.bbs");
  line("USERDIR dupes.dat");
  line("BADNUMBER bad.txt");
  line("VALIDGOODBYE valid.txt");
  line("INVALIDGOODBYE invalid.txt");
  line("USERTIMEOUT 10");  // the caller answers in milliseconds; a lost answer ends soon
  line("MODEMTIMEOUT 45");
  line("MAXATTEMPTS 1");
  line("WAITTIME 0");
  line(slow_modem ? "MODEMRESET NOATZ" : "MODEMRESET ATZ|");
  line(std::string("MODEMINIT ") + kModemInit);
  if (!slow_modem) {
    line("SLOWMODEM OFF");
  }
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

// The waits this run calls for, in PC clock ticks (18 to a "second").
double PrescribedSeconds(bool slow_modem) {
  constexpr uint32_t kSecond = 18;
  constexpr uint32_t kHangUp = 2 * kSecond;  // DTR low 1 s, then 1 s after raising it
  constexpr uint32_t kWaitTime = 0;          // WAITTIME 0
  uint32_t ticks = 0;
  ticks += kSecond;                        // after the port is opened
  ticks += kHangUp + kWaitTime + kHangUp;  // the line released after "Click!"
  if (!slow_modem) {
    ticks += kSecond;  // after MODEMRESET
  }
  if (slow_modem) {
    std::string init = kModemInit;  // "|" goes out as one carriage return
    ticks += 3 * static_cast<uint32_t>(init.size());
  } else {
    ticks += kSecond;  // after MODEMINIT whole
  }
  ticks += kHangUp;  // at the top of the one dial attempt
  const std::string reply = std::string("\r\nCONNECT ") + kConnectRate + "\r\n";
  ticks += static_cast<uint32_t>(reply.size());  // a tick after each reply character
  ticks += 2 * kSecond;                          // after carrier is seen
  ticks += kSecond + kSecond;                    // at the start and end of the conversation
  return ticks / kTicksPerSecond;
}

bool Has(const std::string& line, const char* kind) { return line.find(kind) != std::string::npos; }

// The caller's think time, from each match of a prompt to the answer sent,
// and the modem's, from the dial command to its result: both out of the
// simulator's event log, whose lines begin with their second.
void CallerAndModemTime(const std::string& log, double* caller_s, double* modem_s) {
  *caller_s = *modem_s = 0;
  double matched = 0, dialled = 0;
  bool prompt_seen = false, dial_seen = false;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const double at = std::strtod(line.c_str(), nullptr);
    if (Has(line, " CALLER matched ")) {
      matched = at;
      prompt_seen = true;
    }
    if (Has(line, " CALLER send ") && prompt_seen) {
      *caller_s += at - matched;
      prompt_seen = false;
    }
    if (Has(line, " DIAL ")) {
      dialled = at;
      dial_seen = true;
    }
    if (Has(line, " RESULT ") && dial_seen) {
      *modem_s += at - dialled;
      dial_seen = false;
    }
  }
}

// One call: the node, the simulator and the door.
struct Call {
  bool slow_modem = false;
  NodeDirectory node;
  std::unique_ptr<ChildProcess> sim;
  std::unique_ptr<ChildProcess> door;
  OperatorKeyboard keyboard;
};

bool StartSimulator(Call& call, const std::string& scenario, uint16_t* port, std::string* error) {
  if (!call.node.ok() || !call.node.Write("call.scn", scenario)) {
    *error = "no node directory";
    return false;
  }
  SpawnOptions options;
  options.argv = {SimulatorProgram(), "--scenario", "call.scn", "--port-file",
                  "sim.port",         "--log",      "sim.log"};
  options.dir = call.node.path();
  options.stderr_path = call.node.PathOf("sim.err");
  call.sim = ChildProcess::Spawn(options, error);
  const Steady::time_point deadline = Steady::now() + std::chrono::seconds(10);
  while (call.sim && Steady::now() < deadline) {
    std::string text = call.node.Read("sim.port");
    if (!text.empty()) {
      *port = static_cast<uint16_t>(std::atoi(text.c_str()));
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  *error = "the simulator did not listen: " + call.node.Read("sim.err");
  return false;
}

bool StartDoor(Call& call, uint16_t port, std::string* error) {
  const NodeDirectory& node = call.node;
  node.Write("tn.cfg", Config(port, call.slow_modem));
  node.Write("exitinfo.bbs", CallerDropFile(2400));
  node.Write("valid.txt", "You are validated.\r\n");
  node.Write("invalid.txt", "Sorry.\r\n");
  SpawnOptions options;
  options.argv = {DoorProgram()};
  options.dir = node.path();
  options.stdin_fd = call.keyboard.door_side();
  options.stderr_path = node.PathOf("door.err");
  call.door = ChildProcess::Spawn(options, error);
  call.keyboard.DoorStarted();
  return call.door != nullptr;
}

struct Outcome {
  double wall_s = 0;
  double limit_s = 0;  // prescribed waits + caller + modem
  double peak_mib = 0;
};

bool Finish(Call& call, Outcome* outcome, std::string* error) {
  if (!call.door->Wait(std::chrono::seconds(90)) || call.door->exit_code() != kExitValidated) {
    *error = "the call ended with " + std::to_string(call.door->exit_code()) + ": " +
             call.node.Read("sim.log") + call.node.Read("door.err");
    return false;
  }
  call.sim->Wait(std::chrono::seconds(10));
  double caller_s = 0, modem_s = 0;
  CallerAndModemTime(call.node.Read("sim.log"), &caller_s, &modem_s);
  outcome->wall_s =
      std::chrono::duration<double>(call.door->ended() - call.door->started()).count();
  outcome->limit_s = PrescribedSeconds(call.slow_modem) + caller_s + modem_s;
  outcome->peak_mib = call.door->PeakMemoryMiB();
  return true;
}

void AddCallFigure(const char* kind, const std::vector<Outcome>& outcomes) {
  std::vector<double> wall, limit, ratio;
  for (const Outcome& o : outcomes) {
    wall.push_back(o.wall_s);
    limit.push_back(o.limit_s);
    ratio.push_back(o.wall_s / o.limit_s);
  }
  Spread spread = SpreadOf(ratio);
  AddFigure({Section::kWholeCall, std::string("whole validated call, ") + kind + ": wall time",
             FormatSpread(SpreadOf(wall), "%.3f", "s"),
             FormatSpread(SpreadOf(limit), "%.3f", "s") + " waits", FormatSpread(spread, "%.4f"),
             "<= 1.05 x the waits", spread.median <= kGoal});
}

void BM_RealTimeValidatedCall(benchmark::State& state) {
  const std::string scenario = ScenarioText(EnvNumber("TORNELLE_BENCH_CALLER_PAUSE_MS", 5));
  for (auto _ : state) {
    std::vector<std::unique_ptr<Call>> calls;
    std::string error;
    for (int run = 0; run < 2 * Runs(); ++run) {
      calls.push_back(std::make_unique<Call>());
      Call& call = *calls.back();
      call.slow_modem = run % 2 == 1;
      uint16_t port = 0;
      if (!StartSimulator(call, scenario, &port, &error) || !StartDoor(call, port, &error)) {
        return state.SkipWithError(error.c_str());
      }
    }
    std::vector<Outcome> fast, slow;
    std::vector<double> memory;
    for (std::unique_ptr<Call>& call : calls) {
      Outcome outcome;
      if (!Finish(*call, &outcome, &error)) {
        return state.SkipWithError(error.c_str());
      }
      (call->slow_modem ? slow : fast).push_back(outcome);
      memory.push_back(outcome.peak_mib);
    }
    AddCallFigure("ATZ, MODEMINIT whole", fast);
    AddCallFigure("NOATZ, MODEMINIT slow", slow);
    Spread peak = SpreadOf(memory);
    std::vector<double> memory_ratio;
    for (double m : memory) {
      memory_ratio.push_back(m / kMemoryGoalMiB);
    }
    AddFigure({Section::kMemory, "peak memory of a whole validated call",
               FormatSpread(peak, "%.1f", "MiB"), "4.0 MiB limit",
               FormatSpread(SpreadOf(memory_ratio), "%.2f"), "<= 4.0 MiB",
               peak.median <= kMemoryGoalMiB});
    auto median_wall = [](const std::vector<Outcome>& outcomes) {
      std::vector<double> wall;
      for (const Outcome& o : outcomes) {
        wall.push_back(o.wall_s);
      }
      return SpreadOf(wall).median;
    };
    state.SetIterationTime(median_wall(fast));
    state.counters["fast_wall_s"] = median_wall(fast);
    state.counters["slow_wall_s"] = median_wall(slow);
    state.counters["peak_MiB"] = peak.median;
  }
}
BENCHMARK(BM_RealTimeValidatedCall)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tornelle::bench
