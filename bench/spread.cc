/*
 * Reduces the results of repeated runs to a median and range, and turns those into text. SpreadOf
 * fills the Spread that FormatSpread reads; `runs` tells it whether there is a figure, or a range,
 * to show.
 */
#include "bench/spread.h"

#include <algorithm>
#include <cstdio>

namespace tornelle::bench {
namespace {

std::string FormatNumber(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

Spread SpreadOf(std::vector<double> values) {
  Spread spread;
  spread.runs = values.size();
  if (values.empty()) {
    return spread;
  }
  std::sort(values.begin(), values.end());
  // Sorted {1, 2, 3, 4} has middle 2, so the median is (2 + 3) / 2 = 2.5.
  const size_t middle = values.size() / 2;
  spread.median =
      values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
  spread.low = values.front();
  spread.high = values.back();
  return spread;
}

std::string FormatSpread(const Spread& spread, const char* format, const std::string& unit) {
  if (spread.runs == 0) {
    return "-";
  }
  std::string text = FormatNumber(format, spread.median);
  if (spread.runs > 1) {
    text += " [" + FormatNumber(format, spread.low) + "-" + FormatNumber(format, spread.high) + "]";
  }
  return unit.empty() ? text : text + " " + unit;
}

}  // namespace tornelle::bench
