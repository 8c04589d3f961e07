/*
 * Gathers figures while the benchmarks run and lays them out as aligned columns. AddFigure passes
 * each one to a single function-local table, whose destructor sorts them, measures the columns and
 * prints. Cells supplies the texts for both the measuring and the printing pass, so the widths fit
 * what is shown.
 */
#include "bench/summary.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "bench/operator_keyboard.h"
#include "bench/settings.h"

namespace tornelle::bench {
namespace {

constexpr std::array<const char*, 6> kHeadings = {"figure", "door", "raw or limit",
                                                  "ratio",  "goal", ""};

std::array<std::string, 6> Cells(const Figure& figure) {
  // An unset `met` leaves the column blank, which keeps a figure without a verdict apart from one
  // that missed its goal.
  std::string verdict = !figure.met ? "" : *figure.met ? "met" : "MISSED";
  return {figure.name,
          figure.door,
          figure.baseline,
          figure.ratio,
          figure.goal.empty() ? "-" : figure.goal,
          verdict};
}

void PrintRow(const std::array<std::string, 6>& cells, const std::array<size_t, 6>& widths) {
  std::string line = " ";
  for (size_t i = 0; i < cells.size(); ++i) {
    std::string cell = cells[i];
    // The last column gets no padding, as nothing follows it.
    if (i + 1 < cells.size()) {
      cell.resize(std::max(widths[i], cell.size()), ' ');
      cell += "  ";
    }
    line += cell;
  }
  // Blank closing cells would otherwise leave the padding of earlier columns at the line's end.
  while (!line.empty() && line.back() == ' ') {
    line.pop_back();
  }
  std::printf("%s\n", line.c_str());
}

// Prints the collected figures when the program ends, after Google
// Benchmark's table.
class FigureTable {
 public:
  ~FigureTable() {
    if (figures_.empty()) {
      return;
    }
    // Sections follow their enum order; the stable sort keeps figures of one section in the order
    // they were added.
    std::stable_sort(figures_.begin(), figures_.end(),
                     [](const Figure& a, const Figure& b) { return a.section < b.section; });
    std::array<size_t, 6> widths{};
    for (size_t i = 0; i < kHeadings.size(); ++i) {
      widths[i] = std::string(kHeadings[i]).size();
    }
    for (const Figure& figure : figures_) {
      std::array<std::string, 6> cells = Cells(figure);
      for (size_t i = 0; i < cells.size(); ++i) {
        widths[i] = std::max(widths[i], cells[i].size());
      }
    }
    std::printf(
        "\nTornelle figures%s, the operator's keyboard %s. Each is the median of its\n"
        "runs [their range], %d runs unless its benchmark says otherwise; each run measures\n"
        "the door and its baseline side by side, and the ratio is door / baseline.\n\n",
        QuickMode() ? " (BENCH_QUICK)" : "", OperatorKeyboard::Kind(), Runs());
    std::array<std::string, 6> headings;
    std::copy(kHeadings.begin(), kHeadings.end(), headings.begin());
    PrintRow(headings, widths);
    // Starting from the first figure's section avoids an empty line between the headings and the
    // first row.
    Section section = figures_.front().section;
    for (const Figure& figure : figures_) {
      if (figure.section != section) {
        std::printf("\n");
        section = figure.section;
      }
      PrintRow(Cells(figure), widths);
    }
    std::fflush(stdout);
  }
  void Add(Figure figure) { figures_.push_back(std::move(figure)); }

 private:
  std::vector<Figure> figures_;
};

FigureTable& Table() {
  // Built by the first AddFigure, so a program that adds none has no table to print.
  static FigureTable table;
  return table;
}

}  // namespace

void AddFigure(Figure figure) { Table().Add(std::move(figure)); }

}  // namespace tornelle::bench
