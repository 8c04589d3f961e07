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
#include "sim/scenario.h"
#include "testing/simulated_line.h"
#include "testing/typical_board.h"

namespace tornelle {
namespace {

// The first attempt is busy, the second connects.
std::string Scenario() {
  return std::string("dial 555-1234 busy after 3s, connect 2400 after 6s\ntyping 50ms\n") +
         kTypicalFirstCall + kTypicalCallBackScript;
}

void BM_WholeValidatedCall(benchmark::State& state) {
  sim::Scenario scenario;
  std::string error;
  if (!sim::ParseScenario(Scenario(), &scenario, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  double virtual_seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto fake = std::make_unique<FakePlatform>();
    WriteTypicalBoard(fake->dir);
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
