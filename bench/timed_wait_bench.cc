// The timed wait on the real clock: WaitSeconds(1) lasts 18 ticks of the
// PC's clock (18 / 18.2 s) within 5 ms.
//
// Environment: TORNELLE_BENCH_WAITS (timed waits, default 5).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/settings.h"
#include "bench/spread.h"
#include "bench/summary.h"
#include "platform/linux/clock_posix.h"
#include "support/timing.h"

namespace tornelle::bench {
namespace {

using Steady = std::chrono::steady_clock;

constexpr double kGoalMs = 5;

// Times each wait on its own and reports the set twice: as counters in Google Benchmark's table
// and as a row of the closing table.
void BM_WaitSecond(benchmark::State& state) {
  const int waits = static_cast<int>(EnvNumber("TORNELLE_BENCH_WAITS", 5));
  // 18000 / 18.2 is about 989.011 ms, so a wait of exactly one second would already be 10.989 ms
  // off.
  const double expected_ms = 1000.0 * 18 / 18.2;
  RealClock clock;
  for (auto _ : state) {
    std::vector<double> lasted, errors;
    for (int i = 0; i < waits; ++i) {
      Steady::time_point start = Steady::now();
      WaitSeconds(clock, 1);
      lasted.push_back(std::chrono::duration<double, std::milli>(Steady::now() - start).count());
      errors.push_back(std::fabs(lasted.back() - expected_ms));
    }
    Spread spread = SpreadOf(lasted);
    Spread error = SpreadOf(errors);
    // Google Benchmark takes manual time in seconds, hence the division.
    state.SetIterationTime(spread.median / 1000);
    // Signed, so a negative value means the waits ran short; the worst error below is absolute.
    state.counters["median_error_ms"] = spread.median - expected_ms;
    state.counters["worst_error_ms"] = error.high;
    std::vector<double> ratios;
    for (double ms : lasted) {
      ratios.push_back(ms / expected_ms);
    }
    char limit[64];
    std::snprintf(limit, sizeof limit, "%.3f ms limit", expected_ms);
    // The verdict rests on the largest error, so a single late wait misses the goal even when the
    // median is good.
    AddFigure({Section::kOther, "WaitSeconds(1) on the real clock",
               FormatSpread(spread, "%.3f", "ms"), limit, FormatSpread(SpreadOf(ratios), "%.4f"),
               "every wait within 5 ms", error.high < kGoalMs});
  }
}
// One iteration is enough because the body repeats the wait itself.
BENCHMARK(BM_WaitSecond)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tornelle::bench
