// The serial port, in place of the FOSSIL driver: a serial device through
// termios, a network serial port (RFC 2217), the inherited standard input and
// output, or no device at all. Each keeps a transmit buffer of a few KiB,
// as a FOSSIL driver does.
#ifndef TORNELLE_PLATFORM_SERIAL_DRIVER_H_
#define TORNELLE_PLATFORM_SERIAL_DRIVER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/clock.h"

namespace tornelle {

class SerialDriver {
 public:
  /// Closing never changes DTR: a validated caller stays on line.
  virtual ~SerialDriver() = default;
  /// Sets the speed (0 keeps the speed the port has) with 8 data bits, no
  /// parity, one stop bit. Returns false when the device refused.
  virtual bool SetLine(int bits_per_second) = 0;
  /// Raises or lowers DTR; does nothing on a device without modem lines.
  virtual void SetDtr(bool on) = 0;
  /// False on a line without modem lines (a pipe, a pseudo-terminal, a
  /// line that is gone), where DTR changes do nothing.
  virtual bool HasModemLines() { return true; }
  /// Throws away everything received and not yet read.
  virtual void PurgeInput() = 0;
  /// Carrier detect. A device without modem lines reads as carrier present;
  /// a network port whose connection closed reads as carrier lost.
  virtual bool Carrier() = 0;
  /// Empty where Carrier() follows a carrier signal: a modem line's DCD, a
  /// network server's report, or no device at all (absent for good).
  /// Otherwise what the line is ("a pipe", "a socket", "a terminal without
  /// modem lines"): Carrier() reads present there for as long as the line
  /// lasts, so nothing on it shows that a call-back reached anyone.
  virtual std::string LineWithoutCarrier() { return {}; }
  /// True when a change of carrier wakes the clock's wait by itself: a
  /// network port's notification arrives as input, and a line without modem
  /// lines has no carrier to change. False for a serial device's DCD, which
  /// wakes no wait: a waiting door looks at it again now and then.
  virtual bool SignalsCarrier() { return true; }
  /// True once every byte given to Transmit has left the device.
  virtual bool TransmitterEmpty() = 0;
  /// Once TransmitterEmpty holds: how much longer until the bytes that left
  /// have reached the far end of the line, zero when they have. A device
  /// waits here for its transmitter's last bits (tcdrain); a network port
  /// counts its server's acknowledgement and the bytes' time on the line
  /// behind that server at the port's rate.
  virtual MonoTime UntilDelivered() { return MonoTime(0); }
  /// Bytes given to Transmit that have not left the device yet, looked at
  /// without writing any out: its buffer and what the device says it still
  /// holds. A waiting loop sees from it whether the device still takes
  /// anything, so every driver counts: a mere "empty or not" would make a
  /// slow but steady line look stalled.
  virtual size_t Unsent() = 0;
  /// Puts one byte into the transmit buffer. False only when the buffer is
  /// full and the device takes nothing more.
  virtual bool Transmit(uint8_t byte) = 0;
  /// Puts the leading bytes of `data` into the transmit buffer, as many as
  /// it takes, and starts them on their way in as few writes as it can (the
  /// FOSSIL block write). Returns how many it took; the first refused byte
  /// and those after it were not taken.
  virtual size_t TransmitBlock(const uint8_t* data, size_t size) {
    size_t taken = 0;
    while (taken < size && Transmit(data[taken])) {
      ++taken;
    }
    return taken;
  }
  /// TransmitBlock of bytes read from the open file `fd` at `offset`. A
  /// driver that can send them from the file itself does so where it may,
  /// and the bytes do not pass through the door once more; the others take
  /// them from `data` as TransmitBlock does.
  virtual size_t TransmitFileBlock(int /*fd*/, uint64_t /*offset*/, const uint8_t* data,
                                   size_t size) {
    return TransmitBlock(data, size);
  }
  /// The next received byte, left waiting, or -1 when nothing is there.
  virtual int Peek() = 0;
  /// Takes the next received byte, or -1 when nothing is there.
  virtual int Receive() = 0;
};

/// Opens the port a PORTDEVICE value names.
class PortOpener {
 public:
  virtual ~PortOpener() = default;
  /// `device` is a device path, "rfc2217://HOST:PORT", "stdio" or "none".
  /// Returns null and fills `error` when the port cannot be opened.
  virtual std::unique_ptr<SerialDriver> Open(const std::string& device, std::string* error) = 0;
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_SERIAL_DRIVER_H_
