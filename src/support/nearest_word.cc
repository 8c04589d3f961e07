/*
 * Finds the closest acceptable word by edit distance, kept in one table row; bytes are compared,
 * so a difference in case counts as a change.
 */
#include "support/nearest_word.h"

#include <algorithm>
#include <vector>

namespace tornelle {

size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) {
    row[j] = j;
  }
  for (size_t i = 1; i <= a.size(); ++i) {
    // The previous row's value at j - 1, which row[j - 1] no longer holds.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

bool IsSlipOf(std::string_view word, std::string_view known) {
  const size_t distance = EditDistance(word, known);
  // The division rounds down: three letters allow one change (1 < 2), four allow two (2 < 3).
  return distance <= 2 && distance < known.size() / 2 + 1;
}

std::string NearestWord(std::string_view word, const std::vector<std::string_view>& known) {
  std::string_view best;
  size_t best_distance = 0;
  for (std::string_view candidate : known) {
    const size_t distance = EditDistance(word, candidate);
    // The strict comparison keeps the first of equals.
    if (IsSlipOf(word, candidate) && (best.empty() || distance < best_distance)) {
      best = candidate;
      best_distance = distance;
    }
  }
  return std::string(best);
}

}  // namespace tornelle
