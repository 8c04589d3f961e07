// A serial port for tests, on the virtual clock. A test scripts what arrives
// and when, when carrier drops, and when the device stops taking bytes; the
// port records everything sent, every DTR change, line setting and purge. A
// peer (a modem model) can be attached to answer what the door sends.
#ifndef TORNELLE_PLATFORM_TESTING_FAKE_PORT_H_
#define TORNELLE_PLATFORM_TESTING_FAKE_PORT_H_

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial_driver.h"
#include "platform/testing/virtual_clock.h"

namespace tornelle {

class FakePort : public SerialDriver {
 public:
  struct DtrChange {
    MonoTime at;
    bool on;
  };
  struct Sent {
    MonoTime at;
    uint8_t byte;
  };

  explicit FakePort(VirtualClock& clock) : clock_(clock) {}

  // --- Scripting ---
  /// Bytes arrive now.
  void Arrive(std::string_view bytes);
  /// Bytes arrive at `at`.
  void ArriveAt(MonoTime at, std::string bytes);
  void SetCarrier(bool on) { carrier_ = on; }
  /// A line without modem lines (a pipe) has no DTR to change and no
  /// carrier to report.
  void SetModemLines(bool present) { modem_lines_ = present; }
  void SetCarrierAt(MonoTime at, bool on);
  /// From now on the port is a serial device's DCD: a change SetCarrierAt
  /// schedules wakes no wait; it is there when the door looks.
  void SetCarrierSilent() { carrier_silent_ = true; }
  /// Size of the transmit buffer (default 4096).
  void SetBufferSize(size_t size) { buffer_size_ = size; }
  /// While stalled the device takes nothing: the buffer fills and stays.
  void SetStalled(bool stalled);
  void SetStalledAt(MonoTime at, bool stalled);
  /// Lets the oldest `count` waiting bytes leave, also while stalled.
  void Release(size_t count);
  /// Bytes that left reach the far end of the line this much later (a
  /// relay and the line behind it); zero by default.
  void SetDeliveryTime(MonoTime delay) { delivery_time_ = delay; }
  /// Called with every byte as it leaves the device.
  std::function<void(uint8_t)> on_sent;
  /// Called on every DTR change and line setting.
  std::function<void(bool)> on_dtr;
  std::function<void(int)> on_line;

  // --- Records ---
  /// Every byte that left the device, in order.
  const std::string& sent() const { return sent_; }
  /// The bytes sent with the times they left.
  const std::vector<Sent>& sent_log() const { return sent_log_; }
  const std::vector<DtrChange>& dtr_changes() const { return dtr_changes_; }
  const std::vector<int>& line_settings() const { return line_settings_; }
  int purges() const { return purges_; }
  bool dtr() const { return dtr_; }
  /// Bytes received and not yet read by the door.
  size_t pending_input() const { return input_.size(); }

  // --- SerialDriver ---
  bool SetLine(int bits_per_second) override;
  void SetDtr(bool on) override;
  bool HasModemLines() override { return modem_lines_; }
  std::string LineWithoutCarrier() override {
    return modem_lines_ ? std::string() : "a line without modem lines";
  }
  void PurgeInput() override;
  bool Carrier() override;
  bool SignalsCarrier() override { return !carrier_silent_; }
  bool TransmitterEmpty() override;
  MonoTime UntilDelivered() override;
  bool Transmit(uint8_t byte) override;
  size_t Unsent() override { return buffer_.size(); }
  int Peek() override;
  int Receive() override;

 private:
  void Flush();
  void SendOldest();

  VirtualClock& clock_;
  std::deque<uint8_t> input_;
  std::deque<uint8_t> buffer_;
  size_t buffer_size_ = 4096;
  bool stalled_ = false;
  bool carrier_ = true;
  bool carrier_silent_ = false;
  std::multimap<MonoTime, bool> silent_carrier_changes_;
  bool modem_lines_ = true;
  bool dtr_ = true;
  MonoTime delivery_time_{0};
  std::string sent_;
  std::vector<Sent> sent_log_;
  std::vector<DtrChange> dtr_changes_;
  std::vector<int> line_settings_;
  int purges_ = 0;
};

/// Hands the test's FakePort to the door when it opens its port; records
/// the device names asked for and can refuse to open.
class FakePortOpener : public PortOpener {
 public:
  explicit FakePortOpener(FakePort& port) : port_(port) {}
  std::unique_ptr<SerialDriver> Open(const std::string& device, std::string* error) override;

  /// When set, Open fails with this reason.
  std::string refuse;
  /// Every device name Open was asked for.
  std::vector<std::string> opened;
  /// True while the door holds the port.
  bool is_open() const { return open_; }

 private:
  FakePort& port_;
  bool open_ = false;
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_TESTING_FAKE_PORT_H_
