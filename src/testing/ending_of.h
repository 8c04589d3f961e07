// Runs one step of a run the way the driver does: a step that ends the run
// has its ending carried out (notices, log lines, port) before the test
// looks at what it left behind.
#ifndef TORNELLE_TESTING_ENDING_OF_H_
#define TORNELLE_TESTING_ENDING_OF_H_

#include <functional>

#include "call/run.h"

namespace tornelle {

/// What a step did when it did not end the run.
inline constexpr int kReturned = -1;

/// Runs `step`; gives the exit code of the ending it raised, carried out
/// in `run`, or kReturned.
int EndingOf(Run& run, const std::function<void()>& step);

}  // namespace tornelle

#endif  // TORNELLE_TESTING_ENDING_OF_H_
