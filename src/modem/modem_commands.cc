// The modem dialogue: Modem::InitModem, AwaitConnection and VoiceLockout.
#include <algorithm>
#include <string_view>

#include "modem/modem.h"
#include "phone/bad_number.h"
#include "phone/phone_number.h"
#include "run/door_texts.h"
#include "run/ending.h"
#include "support/text.h"
#include "support/timing.h"

namespace tornelle {
namespace {

constexpr uint16_t kSlowInitTicks = 3;
constexpr uint16_t kReplyGapTicks = 1;
// How often a reply that goes on and on looks at carrier: a second. A reply
// of ordinary length is taken whole before carrier is read.
constexpr uint16_t kCarrierLookTicks = 18;
constexpr uint16_t kConnectPauseSeconds = 2;
// How much of what had already arrived when a reply's collection stopped
// is still taken into it, without waiting.
constexpr size_t kMostReplyRest = 1024;

bool Contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

// Carrier as the wait after a dial counts it: only its rise. A carrier
// that was there when the dial command went out (a first call that never
// went away) is not the call-back; once it has been seen absent, it counts.
class DialCarrier {
 public:
  explicit DialCarrier(Line& line) : line_(line), seen_absent_(!Present()) {}
  /// True when carrier is present and was absent since the dial.
  bool Rose() {
    if (!Present()) {
      seen_absent_ = true;
      return false;
    }
    return seen_absent_;
  }

 private:
  bool Present() { return line_.CarrierPresent(); }

  Line& line_;
  bool seen_absent_;
};

// What arrives with gaps of at most one tick; empty when nothing waits. A
// modem that never stops talking holds off neither the wait's deadline nor
// carrier: the reply ends at `deadline` whatever still arrives, and at the
// first of its once-a-second looks that finds carrier risen. What had
// already arrived by then still belongs to the reply, up to a bound.
std::string CollectReply(Line& line, Clock& clock, MonoTime deadline, DialCarrier& carrier) {
  MonoTime next_look = clock.Now() + TicksToDuration(kCarrierLookTicks);
  std::string reply;
  while (clock.Now() < deadline && line.PeekChar() >= 0) {
    reply += static_cast<char>(line.ReceiveChar());
    if (clock.Now() >= next_look) {
      if (carrier.Rose()) {
        break;
      }
      next_look = clock.Now() + TicksToDuration(kCarrierLookTicks);
    }
    clock.SleepUntil(std::min(clock.Now() + TicksToDuration(kReplyGapTicks), deadline));
  }
  // Cut off there, "NO DIAL TONE" or a long CONNECT report would lose words.
  for (size_t rest = 0; rest < kMostReplyRest && line.PeekChar() >= 0; ++rest) {
    reply += static_cast<char>(line.ReceiveChar());
  }
  return reply;
}

// MODEMTIMEOUT as a duration; a negative value means no wait at all.
MonoTime TimeoutOf(const DoorConfig& config) {
  if (config.MODEMTIMEOUT <= 0) {
    return MonoTime(0);
  }
  return MonoTime(static_cast<int64_t>(static_cast<double>(config.MODEMTIMEOUT) * 1e9));
}

}  // namespace

void Modem::InitModem() {
  const DoorConfig& config = config_;
  if (config.MODEMRESET != "NOATZ") {
    line_.SendModem(config.MODEMRESET);
    WaitSeconds(clock_, 1);
  }
  if (config.SLOWMODEM == "OFF") {
    line_.SendModem(config.MODEMINIT);
    WaitSeconds(clock_, 1);
    return;
  }
  // Modems that cannot take a whole command string get it a character at a
  // time; the operator's hot keys are served between the characters.
  for (size_t i = 0; i < config.MODEMINIT.size(); ++i) {
    if (i > 0) {
      waiter_.BetweenSteps();
    }
    line_.SendModem(std::string_view(config.MODEMINIT).substr(i, 1));
    WaitTicks(clock_, kSlowInitTicks);
  }
}

void Modem::AwaitConnection(const std::string& selected, CallState& state) {
  const MonoTime start = clock_.Now();
  const MonoTime timeout = TimeoutOf(config_);
  const bool no_wait = config_.MODEMTIMEOUT < 0;
  // The first moment at which more than MODEMTIMEOUT has elapsed.
  const MonoTime deadline = start + timeout + MonoTime(1);
  DialCarrier carrier(line_);
  line_.PurgeInput();
  // At least one pass, so that even with no time to wait a reply that came
  // with the dial command is seen.
  for (bool first = true; !no_wait && (first || clock_.Now() - start <= timeout); first = false) {
    std::string reply = CollectReply(line_, clock_, deadline, carrier);
    if (!reply.empty()) {
      UpperCase(reply);
      dialogue_.ShowLocal(QuotedLines(reply));
      if (config_.BadNumberGiven && Contains(reply, "VOICE")) {
        VoiceLockout(selected);
      }
      if (Contains(reply, "NO DIAL TONE")) {
        --state.Attempts;
      }
      if (Contains(reply, "BUSY")) {
        return;
      }
    }
    if (carrier.Rose()) {
      state.Connected = 1;
      WaitSeconds(clock_, kConnectPauseSeconds);
      return;
    }
    state.Connected = 0;
    waiter_.WaitPass(deadline);
  }
}

void Modem::VoiceLockout(const std::string& selected) {
  dialogue_.ShowLocal("VOICE Connection... Aborting with Lockout." + std::string(kCrLf));
  std::string error;
  // The number as dialled and recorded: seven digits alone would bar the
  // same local number in every area code.
  if (!AppendToBadList(files_, files_.Resolve(config_.BADNUMBER), ScreenedNumber(selected, config_),
                       &error)) {
    dialogue_.ShowLocal("Bad number list not written: " + error + std::string(kCrLf));
  }
  throw RunEnded(Ending::kVoice, selected);
}

}  // namespace tornelle
