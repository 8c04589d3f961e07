// A whole validated call on the virtual clock: start-up, the phone menu,
// the long-distance question, the call-back with its hang-ups and modem
// initialisation, the password and the upgrade of the drop file, against
// the simulated modem and caller. The virtual clock skips every wait, so
// what is left is the door's own work; the goal is under 50 ms of
// processor time per call (the CPU column). `virtual_s` is the length of
// the same call in real life.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "call/door.h"
#include "platform/testing/fake_platform.h"
#include "run/ending.h"
#include "run/exit_info.h"
#include "sim/scenario.h"
#include "testing/simulated_line.h"

namespace tornelle {
namespace {

constexpr char kConfig[] =
    "SYSOPNAME Jane Sysop\r\n"
    "SYSNAME1 The Test Board\r\n"
    "SYSNAME2 Open all night\r\n"
    "LOGPATH tn.log\r\n"
    "USERTIMEOUT 60\r\n"
    "MODEMTIMEOUT 45\r\n"
    "MAXATTEMPTS 3\r\n"
    "MODEMRESET ATZ|\r\n"
    "MODEMINIT ATE1V1X4|\r\n"
    "DIALPREFIX ATDT\r\n"
    "OFFHOOK ATH1\r\n"
    "ONHOOK ATH0\r\n"
    "QUICKPHONE DATAPHONE\r\n"
    "QUICKPHONE HOMEPHONE\r\n"
    "USERDIR dupes.dat\r\n"
    "BADNUMBER bad.txt\r\n"
    "VALIDGOODBYE valid.txt\r\n"
    "INVALIDGOODBYE invalid.txt\r\n"
    "YOURCITYST Springfield\r\n"
    "SECLEVEL 50\r\n"
    "TIMELIMIT 90\r\n"
    "AFLAG NNNNNNNX\r\n"
    "HITANYKEY YES\r\n";

// The first attempt is busy, the second connects.
constexpr char kScenario[] = R"(
dial 555-1234 busy after 3s, connect 2400 after 6s
typing 50ms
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

std::string DropFile() {
  ExitInfoRecord record;
  record.SetWord(ExitInfoRecord::kBaudRate, 2400);
  record.SetString(ExitInfoRecord::kUserName, 35, "John Smith");
  record.SetString(ExitInfoRecord::kPassword, 15, "SECRET");
  record.SetString(ExitInfoRecord::kDataPhone, 12, "555-1234");
  record.SetString(ExitInfoRecord::kHomePhone, 12, "555-9876");
  return record.Image();
}

void BM_WholeValidatedCall(benchmark::State& state) {
  sim::Scenario scenario;
  std::string error;
  if (!sim::ParseScenario(kScenario, &scenario, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::string drop_file = DropFile();
  double virtual_seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto fake = std::make_unique<FakePlatform>();
    fake->dir.Write("tn.cfg", kConfig);
    fake->dir.Write("exitinfo.bbs", drop_file);
    fake->dir.Write("valid.txt", "You are validated.\r\n");
    fake->dir.Write("invalid.txt", "Sorry.\r\n");
    auto line = std::make_unique<SimulatedLine>(fake->clock, fake->port, scenario);
    state.ResumeTiming();

    line->Start();
    int code = RunDoor(fake->platform(), {});

    state.PauseTiming();
    if (code != kExitValidated) {
      state.SkipWithError(("the call ended with exit code " + std::to_string(code)).c_str());
      break;
    }
    virtual_seconds = std::chrono::duration<double>(fake->clock.Now()).count();
    line.reset();
    fake.reset();
    state.ResumeTiming();
  }
  state.counters["virtual_s"] = virtual_seconds;
}
BENCHMARK(BM_WholeValidatedCall)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tornelle
