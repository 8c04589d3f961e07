// What the environment asks of a bench run: BENCH_QUICK=1 for a short run
// (fewer runs, sizes and seconds), TORNELLE_BENCH_RUNS for the runs behind
// each figure, and the settings of single benchmarks.
#ifndef TORNELLE_BENCH_SETTINGS_H_
#define TORNELLE_BENCH_SETTINGS_H_

namespace tornelle::bench {

/// An environment variable as a positive number, or `fallback`.
double EnvNumber(const char* name, double fallback);

/// BENCH_QUICK is set to something other than 0.
bool QuickMode();

/// The runs behind each figure: TORNELLE_BENCH_RUNS, else 5 (3 when quick).
int Runs();

}  // namespace tornelle::bench

#endif  // TORNELLE_BENCH_SETTINGS_H_
