#include "port/line.h"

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

}  // namespace

// Watches a port that is asked to take bytes: progress is any byte leaving.
class Line::StallWatch {
 public:
  StallWatch(Clock& clock, SerialDriver& port, MonoTime limit = kStallLimit)
      : clock_(clock),
        port_(port),
        limit_(limit),
        unsent_(port.Unsent()),
        last_progress_(clock.Now()) {}
  /// True once the port took nothing for the limit.
  bool Stalled() {
    size_t unsent = port_.Unsent();
    if (unsent < unsent_) {
      last_progress_ = clock_.Now();
    }
    unsent_ = unsent;
    return clock_.Now() - last_progress_ >= limit_;
  }
  MonoTime deadline() const { return last_progress_ + limit_; }

 private:
  Clock& clock_;
  SerialDriver& port_;
  MonoTime limit_;
  size_t unsent_;
  MonoTime last_progress_;
};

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

Line::Line(Clock& clock, Waiter& waiter) : clock_(clock), waiter_(waiter) {
  waiter_.SetCarrierLook([this] { return NeedsCarrierLooks(); });
}

Line::~Line() { waiter_.SetCarrierLook({}); }

bool Line::NeedsCarrierLooks() { return port_ && remote_caller_ && !port_->SignalsCarrier(); }

// What a stalled port means: a remote caller is gone; a local run goes on.
// Neither waits for the port again (the ending's hang-up included).
void Line::GiveUpOnPort() {
  stalled_ = true;
  if (remote_caller_) {
    throw RunEnded(Ending::kCarrierLost);
  }
}

// Puts bytes with `put` (true once it took some), waiting while the port
// takes none: carrier is tested between the tries when asked, and a port
// that takes nothing for the stall limit is given up on (false).
template <typename Put>
bool Line::PutWaiting(bool check_carrier, Put put) {
  if (put()) {
    return true;
  }
  if (stalled_) {
    return false;
  }
  // Each wait lasts until the port takes more (or the stall limit). Until
  // then no byte has left: any that leaves makes room, and the put takes it.
  const MonoTime give_up = clock_.Now() + kStallLimit;
  for (;;) {
    if (check_carrier) {
      CheckCarrier();
    }
    waiter_.WaitPass(give_up);
    if (put()) {
      return true;
    }
    if (clock_.Now() >= give_up) {
      GiveUpOnPort();
      return false;
    }
  }
}

void Line::OpenPort(PortOpener& ports, const std::string& device) {
  std::string error;
  device_ = device;
  port_ = ports.Open(device, &error);
  if (!port_) {
    // The operator also learns why the device did not open.
    throw RunEnded(Ending::kNoFossil, device, error);
  }
}

void Line::RefuseLineWithoutCarrier() {
  if (!remote_caller_ || !port_) {
    return;
  }
  const std::string line = port_->LineWithoutCarrier();
  if (!line.empty()) {
    throw RunEnded(Ending::kLineWithoutCarrier, device_ + " (" + line + ")");
  }
}

void Line::ClosePort() { port_.reset(); }

void Line::SetBaudRate() {
  if (port_) {
    port_->SetLine(LineSettingRate(line_setting_));
  }
}

void Line::HangUp() {
  if (port_ && !port_->HasModemLines()) {
    return;
  }
  if (port_) {
    // A relay applies a DTR change at once, before it has written out what
    // it holds, and a modem that lost the end of its on-hook command stays
    // off hook.
    DeliverOutput();
    port_->SetDtr(false);
  }
  WaitSeconds(clock_, 1);
  if (port_) {
    port_->SetDtr(true);
  }
  WaitSeconds(clock_, 1);
}

void Line::PurgeInput() {
  if (port_) {
    port_->PurgeInput();
  }
}

void Line::DrainOutput() {
  if (!port_ || stalled_) {
    return;
  }
  StallWatch watch(clock_, *port_);
  // Bytes that left the buffer but wait in the device's own queue (a
  // socket's unacknowledged data) wake no poll: look again soon, then less
  // often, so a fast line drains at once and a slow one costs no processor.
  MonoTime pass = kFirstDrainPass;
  while (!port_->TransmitterEmpty()) {
    if (watch.Stalled()) {
      GiveUpOnPort();
      return;
    }
    waiter_.WaitPass(std::min(watch.deadline(), clock_.Now() + pass));
    pass = std::min(pass * 2, kLongestDrainPass);
    if (!port_) {
      return;  // a hot-key handler may have ended the run
    }
  }
}

void Line::DeliverOutput() {
  if (!port_) {
    return;
  }
  if (!stalled_) {
    StallWatch watch(clock_, *port_, kHangUpStallLimit);
    MonoTime pass = kFirstDrainPass;
    while (!port_->TransmitterEmpty() && !watch.Stalled()) {
      clock_.WaitForActivity(std::min(watch.deadline(), clock_.Now() + pass));
      pass = std::min(pass * 2, kLongestDrainPass);
    }
  }
  const MonoTime give_up = clock_.Now() + kLongestDelivery;
  for (MonoTime left = port_->UntilDelivered(); left > MonoTime(0) && clock_.Now() < give_up;
       left = port_->UntilDelivered()) {
    clock_.SleepUntil(std::min(clock_.Now() + left, give_up));
  }
}

void Line::CheckCarrier() {
  if (!remote_caller_ || !port_) {
    return;
  }
  if (!port_->Carrier()) {
    throw RunEnded(Ending::kCarrierLost);
  }
}

bool Line::CarrierPresent() { return port_ && port_->Carrier(); }

bool Line::Gone() { return !port_ || (!port_->Carrier() && !port_->HasModemLines()); }

bool Line::TransmitChar(uint8_t ch) { return port_ ? port_->Transmit(ch) : true; }

bool Line::TransmitWaiting(uint8_t ch, bool check_carrier) {
  return PutWaiting(check_carrier, [&] { return !port_ || port_->Transmit(ch); });
}

bool Line::TransmitText(std::string_view text, bool check_carrier, FilePlace from) {
  const auto* data = reinterpret_cast<const uint8_t*>(text.data());
  size_t taken = 0;
  while (taken < text.size()) {
    // What the buffer does not take waits as a single byte would; once there
    // is room the rest goes in as a block again, not byte by byte.
    const bool put = PutWaiting(check_carrier, [&] {
      if (!port_) {
        taken = text.size();  // a hot-key handler may have ended the run
        return true;
      }
      const size_t more =
          from.fd < 0 ? port_->TransmitBlock(data + taken, text.size() - taken)
                      : port_->TransmitFileBlock(from.fd, from.offset + taken, data + taken,
                                                 text.size() - taken);
      taken += more;
      return more > 0;
    });
    if (!put) {
      return false;
    }
  }
  return true;
}

void Line::SendModem(std::string_view text) {
  for (char c : text) {
    if (!TransmitWaiting(static_cast<uint8_t>(c), /*check_carrier=*/false)) {
      return;
    }
  }
}

int Line::PeekChar() { return port_ ? port_->Peek() : -1; }

uint8_t Line::ReceiveChar() {
  int byte = port_ ? port_->Receive() : -1;
  return byte < 0 ? 0 : static_cast<uint8_t>(byte);
}

}  // namespace tornelle
