#include "port/fossil_port.h"

#include <algorithm>

#include "run/ending.h"
#include "support/timing.h"

namespace tornelle {
namespace {

// A port that takes nothing for this long is treated as gone.
constexpr MonoTime kStallLimit = std::chrono::seconds(60);
// How long one drain pass first waits, and at most.
constexpr MonoTime kFirstDrainPass = std::chrono::microseconds(500);
constexpr MonoTime kLongestDrainPass = std::chrono::milliseconds(50);
// Before a hang-up: how long the output may stand still, and how long the
// far end of the line may take to have it all, before DTR drops anyway.
constexpr MonoTime kHangUpStallLimit = std::chrono::seconds(5);
constexpr MonoTime kLongestDelivery = std::chrono::seconds(5);

// Watches a port that is asked to take bytes: progress is any byte leaving.
class StallWatch {
 public:
  explicit StallWatch(Run& run, MonoTime limit = kStallLimit)
      : run_(run),
        limit_(limit),
        unsent_(run.Port->Unsent()),
        last_progress_(run.Platform.clock.Now()) {}
  /// True once the port took nothing for the limit.
  bool Stalled() {
    size_t unsent = run_.Port->Unsent();
    if (unsent < unsent_) {
      last_progress_ = run_.Platform.clock.Now();
    }
    unsent_ = unsent;
    return run_.Platform.clock.Now() - last_progress_ >= limit_;
  }
  MonoTime deadline() const { return last_progress_ + limit_; }

 private:
  Run& run_;
  MonoTime limit_;
  size_t unsent_;
  MonoTime last_progress_;
};

// What a stalled port means: a remote caller is gone; a local run goes on.
// Neither waits for the port again (the ending's hang-up included).
void GiveUpOnPort(Run& run) {
  run.PortStalled = true;
  if (!run.LocalMode()) {
    throw RunEnded(Ending::kCarrierLost);
  }
}

// Puts bytes with `put` (true once it took some), waiting while the port
// takes none: carrier is tested between the tries when asked, and a port
// that takes nothing for the stall limit is given up on (false).
template <typename Put>
bool PutWaiting(Run& run, bool check_carrier, Put put) {
  if (put()) {
    return true;
  }
  if (run.PortStalled) {
    return false;
  }
  // Each wait lasts until the port takes more (or the stall limit). Until
  // then no byte has left: any that leaves makes room, and the put takes it.
  const MonoTime give_up = run.Platform.clock.Now() + kStallLimit;
  for (;;) {
    if (check_carrier) {
      CheckCarrier(run);
    }
    run.waiter.WaitPass(give_up);
    if (put()) {
      return true;
    }
    if (run.Platform.clock.Now() >= give_up) {
      GiveUpOnPort(run);
      return false;
    }
  }
}

}  // namespace

std::string PortDeviceName(const DoorConfig& config) {
  if (config.PORTDEVICE) {
    return *config.PORTDEVICE;
  }
  return "/dev/ttyS" + std::to_string(config.PORT);
}

uint16_t LineSettingFor(uint16_t baud_rate) {
  switch (baud_rate) {
    case 300:
      return 0x43;
    case 1200:
      return 0x83;
    case 2400:
      return 0xA3;
    case 9600:
      return 0xE3;
    case 19200:
      return 0x03;
    case 0:
      return 0xA3;
    // Rates the board may report that fit the same pattern.
    case 600:
      return 0x63;
    case 4800:
      return 0xC3;
    case 38400:
      return 0x23;
    default:
      return 0;  // keep the speed the port has
  }
}

int LineSettingRate(uint16_t line_setting) {
  static constexpr int kRates[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};
  // Only eight data bits are ever applied; anything else keeps the speed.
  if ((line_setting & 0x03) != 0x03) {
    return 0;
  }
  return kRates[(line_setting >> 5) & 0x07];
}

void OpenPort(Run& run) {
  std::string error;
  run.Port = run.Platform.ports.Open(PortDeviceName(run.Config), &error);
  if (!run.Port) {
    // The operator also learns why the device did not open.
    throw RunEnded(Ending::kNoFossil, PortDeviceName(run.Config), error);
  }
}

void RefuseLineWithoutCarrier(Run& run) {
  if (run.LocalMode() || !run.Port) {
    return;
  }
  const std::string line = run.Port->LineWithoutCarrier();
  if (!line.empty()) {
    throw RunEnded(Ending::kLineWithoutCarrier, PortDeviceName(run.Config) + " (" + line + ")");
  }
}

void ClosePort(Run& run) { run.Port.reset(); }

void SetBaudRate(Run& run) {
  if (run.Port) {
    run.Port->SetLine(LineSettingRate(run.LineSetting));
  }
}

void HangUp(Run& run) {
  if (run.Port && !run.Port->HasModemLines()) {
    return;
  }
  if (run.Port) {
    // A relay applies a DTR change at once, before it has written out what
    // it holds, and a modem that lost the end of its on-hook command stays
    // off hook.
    DeliverOutput(run);
    run.Port->SetDtr(false);
  }
  WaitSeconds(run.Platform.clock, 1);
  if (run.Port) {
    run.Port->SetDtr(true);
  }
  WaitSeconds(run.Platform.clock, 1);
}

void PurgeInput(Run& run) {
  if (run.Port) {
    run.Port->PurgeInput();
  }
}

void DrainOutput(Run& run) {
  if (!run.Port || run.PortStalled) {
    return;
  }
  StallWatch watch(run);
  // Bytes that left the buffer but wait in the device's own queue (a
  // socket's unacknowledged data) wake no poll: look again soon, then less
  // often, so a fast line drains at once and a slow one costs no processor.
  MonoTime pass = kFirstDrainPass;
  while (!run.Port->TransmitterEmpty()) {
    if (watch.Stalled()) {
      GiveUpOnPort(run);
      return;
    }
    run.waiter.WaitPass(std::min(watch.deadline(), run.Platform.clock.Now() + pass));
    pass = std::min(pass * 2, kLongestDrainPass);
    if (!run.Port) {
      return;  // a hot-key handler may have ended the run
    }
  }
}

void DeliverOutput(Run& run) {
  if (!run.Port) {
    return;
  }
  Clock& clock = run.Platform.clock;
  if (!run.PortStalled) {
    StallWatch watch(run, kHangUpStallLimit);
    MonoTime pass = kFirstDrainPass;
    while (!run.Port->TransmitterEmpty() && !watch.Stalled()) {
      clock.WaitForActivity(std::min(watch.deadline(), clock.Now() + pass));
      pass = std::min(pass * 2, kLongestDrainPass);
    }
  }
  const MonoTime give_up = clock.Now() + kLongestDelivery;
  for (MonoTime left = run.Port->UntilDelivered(); left > MonoTime(0) && clock.Now() < give_up;
       left = run.Port->UntilDelivered()) {
    clock.SleepUntil(std::min(clock.Now() + left, give_up));
  }
}

void CheckCarrier(Run& run) {
  if (run.LocalMode() || !run.Port) {
    return;
  }
  if (!run.Port->Carrier()) {
    throw RunEnded(Ending::kCarrierLost);
  }
}

bool TransmitChar(Run& run, uint8_t ch) { return run.Port ? run.Port->Transmit(ch) : true; }

bool TransmitWaiting(Run& run, uint8_t ch, bool check_carrier) {
  return PutWaiting(run, check_carrier, [&] { return !run.Port || run.Port->Transmit(ch); });
}

bool TransmitText(Run& run, std::string_view text, bool check_carrier) {
  const auto* data = reinterpret_cast<const uint8_t*>(text.data());
  size_t taken = 0;
  while (taken < text.size()) {
    // What the buffer does not take waits as a single byte would; once there
    // is room the rest goes in as a block again, not byte by byte.
    const bool put = PutWaiting(run, check_carrier, [&] {
      if (!run.Port) {
        taken = text.size();  // a hot-key handler may have ended the run
        return true;
      }
      const size_t more = run.Port->TransmitBlock(data + taken, text.size() - taken);
      taken += more;
      return more > 0;
    });
    if (!put) {
      return false;
    }
  }
  return true;
}

void SendModem(Run& run, std::string_view text) {
  for (char c : text) {
    if (!TransmitWaiting(run, static_cast<uint8_t>(c), /*check_carrier=*/false)) {
      return;
    }
  }
}

int PeekChar(Run& run) { return run.Port ? run.Port->Peek() : -1; }

uint8_t ReceiveChar(Run& run) {
  int byte = run.Port ? run.Port->Receive() : -1;
  return byte < 0 ? 0 : static_cast<uint8_t>(byte);
}

}  // namespace tornelle
