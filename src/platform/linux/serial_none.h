// The port for local-mode runs without a modem ("none"): the driver
// answers, output is discarded, nothing is received and carrier is absent.
#ifndef TORNELLE_PLATFORM_LINUX_SERIAL_NONE_H_
#define TORNELLE_PLATFORM_LINUX_SERIAL_NONE_H_

#include "platform/serial_driver.h"

namespace tornelle {

class NoSerial : public SerialDriver {
 public:
  /// Accepted, nothing changes.
  bool SetLine(int) override { return true; }
  /// Does nothing.
  void SetDtr(bool) override {}
  /// Nothing is ever there to throw away.
  void PurgeInput() override {}
  /// Always absent.
  bool Carrier() override { return false; }
  /// Always empty: output is discarded.
  bool TransmitterEmpty() override { return true; }
  /// Nothing ever waits.
  size_t Unsent() override { return 0; }
  /// Accepts and discards the byte.
  bool Transmit(uint8_t) override { return true; }
  /// Nothing is ever received.
  int Peek() override { return -1; }
  /// Nothing is ever received.
  int Receive() override { return -1; }
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_LINUX_SERIAL_NONE_H_
