#include "modem/line_release.h"

#include <string>
#include <string_view>

#include "port/fossil_port.h"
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

bool CarrierPresent(Run& run) { return run.Port && run.Port->Carrier(); }

// True once carrier is gone; false when it is still there after `limit`.
bool CarrierGoesWithin(Run& run, MonoTime limit) {
  Clock& clock = run.Platform.clock;
  const MonoTime until = clock.Now() + limit;
  while (CarrierPresent(run)) {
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
  DeliverOutput(run);
  clock.SleepUntil(clock.Now() + kEscapeGuard);
  SendModem(run, "+++");
  DeliverOutput(run);
  clock.SleepUntil(clock.Now() + kEscapeGuard);
  const std::string_view on_hook =
      run.Config.ONHOOK.empty() ? kHayesOnHook : std::string_view(run.Config.ONHOOK);
  SendModem(run, std::string(on_hook) + std::string(kCrLf));
  DeliverOutput(run);
}

}  // namespace

void EnsureLineReleased(Run& run) {
  if (run.LocalMode() || CarrierGoesWithin(run, kCarrierGoes)) {
    return;
  }
  EscapeAndHangUp(run);
  if (!CarrierGoesWithin(run, kCarrierGoes)) {
    throw RunEnded(Ending::kLineNotHungUp);
  }
}

}  // namespace tornelle
