// The benchmarks' closing summary: each goal's figure on a line of its
// own, printed after every benchmark has run, below Google Benchmark's table.
#ifndef TORNELLE_BENCH_SUMMARY_H_
#define TORNELLE_BENCH_SUMMARY_H_

#include <cstdlib>
#include <string>

namespace tornelle::bench {

/// Adds a line for goal `goal`: what was measured, the figure, and whether
/// it meets the target.
void Summarize(const std::string& goal, const std::string& figure, bool met);

/// An environment variable as a positive number, or `fallback`.
double EnvNumber(const char* name, double fallback);

/// The 1 MiB text file the throughput benchmarks show: lines of 78
/// characters with CR LF ends, so the door sends exactly its bytes.
const std::string& MegabyteFile();

}  // namespace tornelle::bench

#endif  // TORNELLE_BENCH_SUMMARY_H_
