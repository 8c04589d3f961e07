#include "run/run.h"

#include <algorithm>

#include "console/hot_keys.h"

namespace tornelle {
namespace {

// Devices that do not signal carrier are looked at again this often.
constexpr MonoTime kLongestPass = std::chrono::milliseconds(50);

}  // namespace

void Run::WaitPass(MonoTime deadline) {
  Platform.display.PresentNow(Screen);
  Clock& clock = Platform.clock;
  clock.WaitForActivity(std::min(deadline, clock.Now() + kLongestPass));
  ServeHotKeys(*this);
}

void Run::BetweenSteps() { ServeHotKeys(*this); }

}  // namespace tornelle
