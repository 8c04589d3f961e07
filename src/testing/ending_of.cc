/*
 * Turns a RunEnded from a step into CarryOutEnding's exit code; other exceptions pass through.
 */
#include "testing/ending_of.h"

#include "call/endings.h"
#include "run/ending.h"

namespace tornelle {

int EndingOf(Run& run, const std::function<void()>& step) {
  try {
    step();
  } catch (const RunEnded& ended) {
    return CarryOutEnding(run, ended);
  }
  return kReturned;
}

}  // namespace tornelle
