#include "run/run.h"

#include <algorithm>

#include "run/ending.h"

namespace tornelle {
namespace {

// A line whose carrier changes wake no wait (a serial device's DCD) is
// looked at again this often while the door waits on it.
constexpr MonoTime kCarrierLook = std::chrono::seconds(1);

}  // namespace

void Run::WaitPass(MonoTime deadline) {
  Platform.display.PresentNow(Screen);
  Clock& clock = Platform.clock;
  if (Port && !LocalMode() && !Port->SignalsCarrier()) {
    deadline = std::min(deadline, clock.Now() + kCarrierLook);
  }
  clock.WaitForActivity(deadline);
  BetweenSteps();
}

void Run::BetweenSteps() {
  EndIfStopRequested(*this);
  if (HotKeyHook) {
    HotKeyHook(*this);
  }
}

}  // namespace tornelle
