/*
 * Simulates a serial line in memory with one queue for each direction. Scripted events put bytes
 * into the input queue through the virtual clock, and the door takes them out with Peek and
 * Receive. Bytes the door transmits pass through a bounded buffer, which Flush empties whenever
 * the port is not stalled, logging each byte and telling the attached peer. The opener hands out a
 * thin forwarding object, so the FakePort and its records outlive the door's use of them.
 */
#include "platform/testing/fake_port.h"

#include <algorithm>

namespace tornelle {

void FakePort::Arrive(std::string_view bytes) {
  input_.insert(input_.end(), bytes.begin(), bytes.end());
}

void FakePort::ArriveAt(MonoTime at, std::string bytes) {
  // The callback keeps a pointer to this port, so the port must still exist when the clock runs
  // it.
  clock_.At(at, [this, bytes = std::move(bytes)] { Arrive(bytes); });
}

void FakePort::SetCarrierAt(MonoTime at, bool on) {
  // The mode is looked at when the change is scheduled; changes already handed to the clock still
  // go through it.
  if (carrier_silent_) {
    silent_carrier_changes_.emplace(at, on);
    return;
  }
  clock_.At(at, [this, on] { carrier_ = on; });
}

bool FakePort::Carrier() {
  // Applies every change that is due, in time order, and keeps the last. With off at 5 and on at
  // 8, a first look at 10 returns on and the drop goes unnoticed.
  while (!silent_carrier_changes_.empty() &&
         silent_carrier_changes_.begin()->first <= clock_.Now()) {
    carrier_ = silent_carrier_changes_.begin()->second;
    silent_carrier_changes_.erase(silent_carrier_changes_.begin());
  }
  return carrier_;
}

void FakePort::SetStalled(bool stalled) {
  stalled_ = stalled;
  // Sends the waiting bytes when a stall ends; when one begins, Flush does nothing.
  Flush();
}

void FakePort::SetStalledAt(MonoTime at, bool stalled) {
  clock_.At(at, [this, stalled] { SetStalled(stalled); });
}

bool FakePort::SetLine(int bits_per_second) {
  line_settings_.push_back(bits_per_second);
  if (on_line) {
    on_line(bits_per_second);
  }
  return true;
}

void FakePort::SetDtr(bool on) {
  dtr_ = on;
  dtr_changes_.push_back({clock_.Now(), on});
  if (on_dtr) {
    on_dtr(on);
  }
}

void FakePort::PurgeInput() {
  ++purges_;
  input_.clear();
}

void FakePort::Release(size_t count) {
  for (; count > 0 && !buffer_.empty(); --count) {
    SendOldest();
  }
}

// The byte is removed and logged before on_sent runs, so a peer that calls back into the port
// finds its state up to date.
void FakePort::SendOldest() {
  uint8_t byte = buffer_.front();
  buffer_.pop_front();
  sent_ += static_cast<char>(byte);
  sent_log_.push_back({clock_.Now(), byte});
  if (on_sent) {
    on_sent(byte);
  }
}

void FakePort::Flush() {
  // The stall is checked again for each byte, so a peer that stalls the port from on_sent stops
  // the rest.
  while (!stalled_ && !buffer_.empty()) {
    SendOldest();
  }
}

bool FakePort::TransmitterEmpty() {
  Flush();
  return buffer_.empty();
}

MonoTime FakePort::UntilDelivered() {
  if (sent_log_.empty()) {
    return MonoTime(0);
  }
  // The newest byte arrives last, so it alone decides. If it left at 100 with a delivery time of
  // 30, the result is 20 at time 110 and 0 from 130 on. Bytes still in the buffer are not counted.
  return std::max(MonoTime(0), sent_log_.back().at + delivery_time_ - clock_.Now());
}

bool FakePort::Transmit(uint8_t byte) {
  // Makes room before the size check, so only a stalled port fills up: with a buffer size of 2,
  // the third byte is refused.
  Flush();
  if (buffer_.size() >= buffer_size_) {
    return false;
  }
  buffer_.push_back(byte);
  Flush();
  return true;
}

// Bytes are unsigned, 0 to 255, so -1 can only mean that nothing is waiting.
int FakePort::Peek() { return input_.empty() ? -1 : input_.front(); }

int FakePort::Receive() {
  if (input_.empty()) {
    return -1;
  }
  int byte = input_.front();
  input_.pop_front();
  return byte;
}

namespace {

// The door owns what Open returns; the test keeps the FakePort itself.
class BorrowedPort : public SerialDriver {
 public:
  // The flag belongs to the opener and follows this object's lifetime, so the opener and the port
  // must both outlive it.
  BorrowedPort(FakePort& port, bool& open) : port_(port), open_(open) { open_ = true; }
  ~BorrowedPort() override { open_ = false; }
  bool SetLine(int bps) override { return port_.SetLine(bps); }
  void SetDtr(bool on) override { port_.SetDtr(on); }
  bool HasModemLines() override { return port_.HasModemLines(); }
  std::string LineWithoutCarrier() override { return port_.LineWithoutCarrier(); }
  void PurgeInput() override { port_.PurgeInput(); }
  bool Carrier() override { return port_.Carrier(); }
  bool SignalsCarrier() override { return port_.SignalsCarrier(); }
  bool TransmitterEmpty() override { return port_.TransmitterEmpty(); }
  MonoTime UntilDelivered() override { return port_.UntilDelivered(); }
  bool Transmit(uint8_t byte) override { return port_.Transmit(byte); }
  size_t Unsent() override { return port_.Unsent(); }
  int Peek() override { return port_.Peek(); }
  int Receive() override { return port_.Receive(); }

 private:
  FakePort& port_;
  bool& open_;
};

}  // namespace

std::unique_ptr<SerialDriver> FakePortOpener::Open(const std::string& device, std::string* error) {
  // Recorded before the refusal check, so refused attempts are listed too.
  opened.push_back(device);
  if (!refuse.empty()) {
    *error = refuse;
    return nullptr;
  }
  return std::make_unique<BorrowedPort>(port_, open_);
}

}  // namespace tornelle
