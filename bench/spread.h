// The figure of several runs: their median and the range they fell in.
#ifndef TORNELLE_BENCH_SPREAD_H_
#define TORNELLE_BENCH_SPREAD_H_

#include <string>
#include <vector>

namespace tornelle::bench {

struct Spread {
  double median = 0;
  double low = 0;
  double high = 0;
  size_t runs = 0;
};

/// The median (of an even count, the mean of the middle two) and the range.
Spread SpreadOf(std::vector<double> values);

/// "median [low-high] unit" with `format` (printf style, one double) for
/// each number; a single run shows its number alone, no run shows "-".
std::string FormatSpread(const Spread& spread, const char* format, const std::string& unit = "");

}  // namespace tornelle::bench

#endif  // TORNELLE_BENCH_SPREAD_H_
