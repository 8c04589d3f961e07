/*
 * Reads the environment anew on each call, so nothing is cached between benchmarks.
 */
#include "bench/settings.h"

#include <cstdlib>
#include <string>

namespace tornelle::bench {

double EnvNumber(const char* name, double fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr) {
    return fallback;
  }
  char* end = nullptr;
  double value = std::strtod(text, &end);
  // strtod leaves `end` at `text` when it finds no number; text after a number is ignored, so "7x"
  // gives 7.
  return (end != text && value > 0) ? value : fallback;
}

bool QuickMode() {
  const char* text = std::getenv("BENCH_QUICK");
  return text != nullptr && *text != '\0' && std::string(text) != "0";
}

int Runs() { return static_cast<int>(EnvNumber("TORNELLE_BENCH_RUNS", QuickMode() ? 3 : 5)); }

}  // namespace tornelle::bench
