// Modem::EnsureLineReleased: the caller off the line before the call-back.
#include <string>
#include <string_view>

#include "modem/modem.h"
#include "run/door_texts.h"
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

}  // namespace

// True once carrier is gone; false when it is still there after `limit`.
bool Modem::CarrierGoesWithin(MonoTime limit) {
  const MonoTime until = clock_.Now() + limit;
  while (line_.CarrierPresent()) {
    if (clock_.Now() >= until) {
      return false;
    }
    waiter_.WaitPass(until);
  }
  return true;
}

// Silence, "+++", silence: the modem leaves the call for its command state
// and hears the on-hook command. The guard times serve no hot key, whose
// output would break the silence.
void Modem::EscapeAndHangUp() {
  line_.DeliverOutput();
  clock_.SleepUntil(clock_.Now() + kEscapeGuard);
  line_.SendModem("+++");
  line_.DeliverOutput();
  clock_.SleepUntil(clock_.Now() + kEscapeGuard);
  const std::string_view on_hook =
      config_.ONHOOK.empty() ? kHayesOnHook : std::string_view(config_.ONHOOK);
  line_.SendModem(std::string(on_hook) + std::string(kCrLf));
  line_.DeliverOutput();
}

void Modem::EnsureLineReleased() {
  if (!line_.RemoteCaller() || CarrierGoesWithin(kCarrierGoes)) {
    return;
  }
  EscapeAndHangUp();
  if (!CarrierGoesWithin(kCarrierGoes)) {
    throw RunEnded(Ending::kLineNotHungUp);
  }
}

}  // namespace tornelle
