// A serial device through termios: a modem on /dev/ttyUSB0, the line a
// getty handed down, or a pseudo-terminal in tests. Every termios and
// modem-line call of the door lives in this module.
//
// The port is put in raw mode (no echo, no line editing, no output
// processing, 8 bits) but keeps the speed and flow control it was left
// with; CLOCAL is set so that reading never depends on carrier and a
// deliberate DTR drop does not hang up the session; HUPCL is cleared so that
// closing never drops DTR. A device without modem lines (a pseudo-terminal)
// reads as carrier present, and DTR changes do nothing there; a device that
// hung up reads as carrier lost.
#ifndef TORNELLE_PLATFORM_LINUX_SERIAL_TERMIOS_H_
#define TORNELLE_PLATFORM_LINUX_SERIAL_TERMIOS_H_

#include <termios.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/linux/clock_posix.h"
#include "platform/linux/uucp_lock.h"
#include "platform/model/receive_buffer.h"
#include "platform/model/transmit_buffer.h"
#include "platform/pollable.h"
#include "platform/serial_driver.h"

namespace tornelle {

class TermiosSerial : public SerialDriver, public Pollable {
 public:
  /// Locks (in `lock_dir`) and opens the device at `path`, following any
  /// symbolic links to the device itself for both. Returns null
  /// with `error` filled when it is busy or cannot be opened or set up;
  /// `notice` says why no lock was taken, when that happened.
  static std::unique_ptr<TermiosSerial> Open(const std::string& path, const std::string& lock_dir,
                                             RealClock* clock, std::string* error,
                                             std::string* notice);
  /// Takes over an open terminal (the inherited standard input and output)
  /// without owning it: the descriptors stay open when the driver goes.
  static std::unique_ptr<TermiosSerial> Adopt(int read_fd, int write_fd, RealClock* clock,
                                              std::string* error);
  ~TermiosSerial() override;

  // SerialDriver, as documented there.
  bool SetLine(int bits_per_second) override;
  void SetDtr(bool on) override;
  bool HasModemLines() override { return has_modem_lines_ && !hung_up_; }
  void PurgeInput() override;
  bool Carrier() override;
  /// Empty while TIOCMGET answers (also once the line hung up).
  std::string LineWithoutCarrier() override;
  /// A pseudo-terminal has no carrier to change; a device's DCD wakes nothing.
  bool SignalsCarrier() override { return !has_modem_lines_ || hung_up_; }
  bool TransmitterEmpty() override;
  /// Once the device's output queue is empty, waits for its transmitter to
  /// send the last bits (tcdrain); zero. While bytes are queued, a short
  /// look again: tcdrain could wait for ever behind a stalled line.
  MonoTime UntilDelivered() override;
  /// The buffer and the device's output queue (TIOCOUTQ, where it tells),
  /// looked at without writing.
  size_t Unsent() override;
  bool Transmit(uint8_t byte) override;
  /// Writes only when the buffer fills: then what it holds and the block go
  /// out together in large writes, and the rest leaves at the next wait,
  /// sleep or drain (BeforeBlocking, TransmitterEmpty).
  size_t TransmitBlock(const uint8_t* data, size_t size) override;
  int Peek() override;
  int Receive() override;

  // Pollable: the device is watched for input, and for output room while
  // bytes wait in the transmit buffer or a byte was refused since the device
  // last had room (through the write side's own watch when it is another
  // descriptor), so a wait for room ends when there is room.
  int PollFd() const override;
  short PollEvents() const override;
  void OnPolled(short revents) override;
  /// Writes out what the buffer holds, unless the device refused bytes since
  /// it last had room: the wait's poll for room comes first then.
  void BeforeBlocking() override;

  /// The termios speed for a rate in bits per second, or nothing.
  static std::optional<speed_t> SpeedFor(int bits_per_second);

 private:
  // A write descriptor of its own (an inherited line read on 0, written
  // on 1) is watched for room on its own.
  class WriteSide : public Pollable {
   public:
    explicit WriteSide(TermiosSerial* owner) : owner_(owner) {}
    int PollFd() const override;
    short PollEvents() const override;
    void OnPolled(short revents) override;

   private:
    TermiosSerial* owner_;
  };

  TermiosSerial(int read_fd, int write_fd, bool owns_fds);
  void Watch(RealClock* clock);
  bool SetUp(std::string* error);
  void ReadMore();
  void Flush();

  int read_fd_;
  int write_fd_;
  bool owns_fds_;
  int original_read_flags_ = -1;
  int original_write_flags_ = -1;
  std::optional<termios> original_;
  bool has_modem_lines_ = false;
  bool hung_up_ = false;
  std::unique_ptr<UucpLock> lock_;
  TransmitBuffer out_;
  ReceiveBuffer in_;
  WriteSide write_side_{this};
  // Last, so the clock stops polling this driver before anything else goes.
  std::unique_ptr<PollRegistration> write_registration_;
  std::unique_ptr<PollRegistration> registration_;
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_LINUX_SERIAL_TERMIOS_H_
