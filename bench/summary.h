// The benchmarks' closing table: one line a figure (what was measured, the
// door's figure, the raw figure measured beside it or the limit it must
// keep, their ratio and the goal), printed when the program ends, below
// Google Benchmark's own table.
#ifndef TORNELLE_BENCH_SUMMARY_H_
#define TORNELLE_BENCH_SUMMARY_H_

#include <optional>
#include <string>

namespace tornelle::bench {

/// The table's parts, in the order they are printed.
enum class Section {
  kIdleWait,
  kEcho,
  kGoodbyeFile,
  kWholeCall,
  kBadNumberScan,
  kDuplicateScan,
  kMemory,
  kOther,
};

struct Figure {
  Section section = Section::kOther;
  std::string name;      ///< what was measured
  std::string door;      ///< the door's figure
  std::string baseline;  ///< the raw figure beside it, or the limit
  std::string ratio;     ///< door / baseline
  std::string goal;      ///< empty: none set
  std::optional<bool> met;
};

/// Adds a line to the table.
void AddFigure(Figure figure);

}  // namespace tornelle::bench

#endif  // TORNELLE_BENCH_SUMMARY_H_
