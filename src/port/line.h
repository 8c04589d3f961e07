// The line: the door's only road to the serial port, in the manner of the
// FOSSIL driver's functions: open and close, line setting, DTR, purge,
// status, transmit and receive. It owns the serial driver while the port is
// open, the line setting the call-back uses, and whether the port stalled;
// it knows whether a remote caller is on it, for whom carrier counts. Its
// output waits make their passes through the waiter, so the operator's hot
// keys are served meanwhile.
#ifndef TORNELLE_PORT_LINE_H_
#define TORNELLE_PORT_LINE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/serial_driver.h"
#include "run/door_config.h"
#include "run/waiter.h"

namespace tornelle {

/// The device PORTDEVICE names, or /dev/ttyS<PORT> without it.
std::string PortDeviceName(const DoorConfig& config);
/// The line setting byte for a caller's rate (8N1 always).
uint16_t LineSettingFor(uint16_t baud_rate);
/// Bits per second of a line setting byte; 0 keeps the port's speed.
int LineSettingRate(uint16_t line_setting);

/// Where text sent came from: `offset` in the open file `fd`, so that the
/// port may send it from the file itself. -1: from nowhere.
struct FilePlace {
  int fd = -1;
  uint64_t offset = 0;
};

class Line {
 public:
  /// The line waits on `clock` and makes its waiting passes through
  /// `waiter`, which looks at its carrier often enough where a change of it
  /// wakes no wait.
  Line(Clock& clock, Waiter& waiter);
  ~Line();
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  /// Opens the port on `device`; when it cannot be opened the run ends as
  /// NO FOSSIL.
  void OpenPort(PortOpener& ports, const std::string& device);
  /// True between OpenPort and ClosePort.
  bool IsOpen() const { return port_ != nullptr; }
  /// Ends a remote run whose port cannot report carrier (a pipe, a socket, a
  /// pseudo-terminal), where no call-back could be proven; the subject names
  /// the port and what it is. Local runs and ports with carrier go on.
  void RefuseLineWithoutCarrier();
  /// Releases the port without touching DTR. Safe when not open.
  void ClosePort();

  /// A remote caller is on the line (the drop file's rate is not 0): carrier
  /// counts, and a port that stalls is a caller gone. Off until the drop
  /// file is read, and in local mode.
  void SetRemoteCaller(bool remote) { remote_caller_ = remote; }
  bool RemoteCaller() const { return remote_caller_; }

  /// The line setting SetBaudRate applies.
  void SetLineSetting(uint16_t line_setting) { line_setting_ = line_setting; }
  uint16_t LineSetting() const { return line_setting_; }
  /// Applies LineSetting.
  void SetBaudRate();
  /// Once what was sent has reached the line (or could not, within a few
  /// seconds): DTR down, 1 second, DTR up, 1 second. Nothing on a line
  /// without modem lines, where no DTR could drop.
  void HangUp();
  /// Throws away what was received and not yet read.
  void PurgeInput();
  /// Waits until the transmitter is empty (not once a local run's port has
  /// stalled).
  void DrainOutput();
  /// Waits until what was sent has reached the far end of the line: left the
  /// buffer, and arrived behind a relay. Gives up after a few seconds without
  /// progress; serves no hot key and never ends the run (endings use it).
  void DeliverOutput();
  /// Ends the run as a lost carrier when carrier is gone (not in local mode).
  void CheckCarrier();
  /// True when the port is open and carrier is there, whoever is on line.
  bool CarrierPresent();
  /// True when the line is closed for good: no port, or no carrier and no
  /// modem lines that could bring it back (input that ended, a terminal that
  /// hung up).
  bool Gone();
  /// True once the port took nothing for a whole stall limit: from then on
  /// output the port does not take at once is dropped.
  bool Stalled() const { return stalled_; }

  /// One byte into the transmit buffer; false when it is full.
  bool TransmitChar(uint8_t ch);
  /// Every character to the port, waiting while the buffer is full.
  void SendModem(std::string_view text);
  /// One byte to the port, waiting while the buffer is full (and, with
  /// `check_carrier`, testing carrier between tries). When the port takes
  /// nothing for a minute, a remote run ends as a lost carrier and a local run
  /// gets false: the caller drops the rest of its output, and from then on
  /// every byte the port does not take at once gets false without a wait.
  bool TransmitWaiting(uint8_t ch, bool check_carrier);
  /// The whole text to the port: in one block while the buffer takes it; a
  /// refused byte waits as TransmitWaiting does, and the rest follows in a
  /// block again. False when a local run's port stalled and the rest was
  /// dropped. Text that is a file's bytes at `from` may go from the file.
  bool TransmitText(std::string_view text, bool check_carrier, FilePlace from = {});
  /// The next received byte left waiting, or -1.
  int PeekChar();
  /// Takes the next received byte.
  uint8_t ReceiveChar();

 private:
  class StallWatch;
  template <typename Put>
  bool PutWaiting(bool check_carrier, Put put);
  void GiveUpOnPort();
  // A remote caller's serial device, whose DCD wakes no wait.
  bool NeedsCarrierLooks();

  Clock& clock_;
  Waiter& waiter_;
  std::unique_ptr<SerialDriver> port_;
  std::string device_;
  uint16_t line_setting_ = 0;
  bool remote_caller_ = false;
  bool stalled_ = false;
};

}  // namespace tornelle

#endif  // TORNELLE_PORT_LINE_H_
