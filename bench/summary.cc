#include "bench/summary.h"

#include <cstdio>
#include <vector>

namespace tornelle::bench {
namespace {

// Prints the collected lines when the program ends, after the table.
class SummaryLines {
 public:
  ~SummaryLines() {
    if (lines_.empty()) return;
    std::printf("\nTornelle speed goals:\n");
    for (const std::string& line : lines_) std::printf("  %s\n", line.c_str());
    std::fflush(stdout);
  }
  void Add(std::string line) { lines_.push_back(std::move(line)); }

 private:
  std::vector<std::string> lines_;
};

SummaryLines& Lines() {
  static SummaryLines lines;
  return lines;
}

}  // namespace

void Summarize(const std::string& goal, const std::string& figure, bool met) {
  Lines().Add(goal + ": " + figure + (met ? "  [met]" : "  [MISSED]"));
}

double EnvNumber(const char* name, double fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr) return fallback;
  char* end = nullptr;
  double value = std::strtod(text, &end);
  return (end != text && value > 0) ? value : fallback;
}

const std::string& MegabyteFile() {
  static const std::string contents = [] {
    constexpr size_t kSize = 1 << 20;
    std::string text;
    text.reserve(kSize);
    size_t line = 0;
    while (text.size() + 80 <= kSize) {
      for (int i = 0; i < 78; ++i) text += static_cast<char>('!' + (line + i) % 94);
      text += "\r\n";
      ++line;
    }
    text.append(kSize - text.size() - 2, 'z');
    text += "\r\n";
    return text;
  }();
  return contents;
}

}  // namespace tornelle::bench
