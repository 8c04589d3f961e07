#include "modem/line_release.h"

#include <string>
#include <string_view>

#include "port/line.h"
#include "run/ending.h"

namespace tornelle {
namespace {

// How long carrier may take to go after a hang-up.
constexpr MonoTime kCarrierGoes = std::chrono::seconds(3);
// The silence a modem wants before and after "+++" (its S12, a second by
// default), with room to spare.
constexpr MonoTime kEscapeGuard = std::chrono::milliseconds(1500);
// Hayes's on-hook command, for a configuration that sets none.
constexpr std::string_view kHayesOnHook = "ATH0";

// True once carrier is gone; false when it is still there after `limit`.
bool CarrierGoesWithin(Run& run, MonoTime limit) {
  Clock& clock = run.Platform.clock;
  const MonoTime until = clock.Now() + limit;
  while (run.line.CarrierPresent()) {
    if (clock.Now() >= until) {
      return false;
    }
    run.waiter.WaitPass(until);
  }
  return true;
}

// Silence, "+++", silence: the modem leaves the call for its command state
// and hears the on-hook command. The guard times serve no hot key, whose
// output would break the silence.
void EscapeAndHangUp(Run& run) {
  Clock& clock = run.Platform.clock;
  run.line.DeliverOutput();
  clock.SleepUntil(clock.Now() + kEscapeGuard);
  run.line.SendModem("+++");
  run.line.DeliverOutput();
  clock.SleepUntil(clock.Now() + kEscapeGuard);
  const std::string_view on_hook =
      run.Config.ONHOOK.empty() ? kHayesOnHook : std::string_view(run.Config.ONHOOK);
  run.line.SendModem(std::string(on_hook) + std::string(kCrLf));
  run.line.DeliverOutput();
}

}  // namespace

void EnsureLineReleased(Run& run) {
  if (!run.line.RemoteCaller() || CarrierGoesWithin(run, kCarrierGoes)) {
    return;
  }
  EscapeAndHangUp(run);
  if (!CarrierGoesWithin(run, kCarrierGoes)) {
    throw RunEnded(Ending::kLineNotHungUp);
  }
}

}  // namespace tornelle
