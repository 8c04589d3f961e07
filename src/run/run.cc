#include "run/run.h"

#include <algorithm>

#include "run/ending.h"

namespace tornelle {
namespace {

// Devices that do not signal carrier are looked at again this often.
constexpr MonoTime kLongestPass = std::chrono::milliseconds(50);

}  // namespace

void Run::WaitPass(MonoTime deadline) {
  Platform.display.PresentNow(Screen);
  Clock& clock = Platform.clock;
  clock.WaitForActivity(std::min(deadline, clock.Now() + kLongestPass));
  BetweenSteps();
}

void Run::BetweenSteps() {
  EndIfStopRequested(*this);
  if (HotKeyHook) {
    HotKeyHook(*this);
  }
}

}  // namespace tornelle
