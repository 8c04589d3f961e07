// A network serial port: the client side of the Telnet Com Port Control
// Option (RFC 2217), as ser2net and serial device servers offer it.
//
// The connection agrees BINARY both ways, SUPPRESS-GO-AHEAD and
// COM-PORT-OPTION, and asks for carrier changes with SET-MODEMSTATE-MASK
// 0x88 (carrier and its change bit: some servers notify only when a masked
// change bit is set). Carrier is bit 0x80 of the latest NOTIFY-MODEMSTATE
// read, absent until the first one; a closed connection reads as carrier
// lost. A notification is input like any other: it wakes the clock's wait.
// Nothing waits for an acknowledgement: some servers never answer
// SET-CONTROL or the masks.
//
// The rate of the server's device is asked for once the option is agreed
// and followed through SetLine and the server's answers: it tells how long
// the bytes sent take on the line behind the server (UntilDelivered).
//
// A hostile or broken server holds off no time-out: each read pass takes a
// bounded amount from the socket, and answers that pile up unsent at a
// server that asks but never reads mean a dead connection (carrier lost).
#ifndef TORNELLE_PLATFORM_LINUX_SERIAL_RFC2217_H_
#define TORNELLE_PLATFORM_LINUX_SERIAL_RFC2217_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/clock_posix.h"
#include "platform/model/line_time.h"
#include "platform/model/receive_buffer.h"
#include "platform/model/telnet_codec.h"
#include "platform/model/transmit_buffer.h"
#include "platform/pollable.h"
#include "platform/serial_driver.h"

namespace tornelle {

class Rfc2217Serial : public SerialDriver, public Pollable {
 public:
  struct Timing {
    MonoTime connect = std::chrono::seconds(5);      ///< longest TCP connect
    MonoTime first_state = std::chrono::seconds(2);  ///< wait for the first modem state
  };

  /// Connects to `host`:`port` and negotiates. Returns null with `error`
  /// ("cannot connect to HOST:PORT: reason") when no connection is made.
  static std::unique_ptr<Rfc2217Serial> Connect(const std::string& host, const std::string& port,
                                                RealClock* clock, std::string* error,
                                                Timing timing);
  static std::unique_ptr<Rfc2217Serial> Connect(const std::string& host, const std::string& port,
                                                RealClock* clock, std::string* error) {
    return Connect(host, port, clock, error, Timing());
  }
  ~Rfc2217Serial() override;

  // SerialDriver, as documented there.
  bool SetLine(int bits_per_second) override;
  void SetDtr(bool on) override;
  void PurgeInput() override;
  bool Carrier() override;
  bool TransmitterEmpty() override;
  /// While the server has not acknowledged every byte, a short look again;
  /// then the time left of the bytes on the line at the device's rate, and
  /// a moment for the server to hand them to its device.
  MonoTime UntilDelivered() override;
  /// The buffer's bytes and those the network stack has not sent yet,
  /// looked at without writing.
  size_t Unsent() override;
  bool Transmit(uint8_t byte) override;
  /// Writes only when the buffer fills: then what it holds and the block go
  /// out together in large writes (a doubled IAC through the buffer), and
  /// the rest leaves at the next wait, sleep or drain (BeforeBlocking,
  /// TransmitterEmpty).
  size_t TransmitBlock(const uint8_t* data, size_t size) override;
  /// With nothing waiting before them and no IAC among them, the bytes go
  /// from the file to the socket in the kernel (sendfile); otherwise, and
  /// for what the socket does not take, TransmitBlock.
  size_t TransmitFileBlock(int fd, uint64_t offset, const uint8_t* data, size_t size) override;
  int Peek() override;
  int Receive() override;

  // Pollable: the device is watched for input, and for output room while
  // bytes wait in the transmit buffer or a byte was refused since the
  // connection last had room, so a wait for room ends when there is room.
  int PollFd() const override;
  short PollEvents() const override;
  void OnPolled(short revents) override;
  /// Writes out what the buffer holds, unless the device refused bytes since
  /// it last had room: the wait's poll for room comes first then.
  void BeforeBlocking() override;

  /// The latest modem state the server notified, if any yet.
  std::optional<uint8_t> modem_state() const { return modem_state_; }
  /// False once the connection has closed.
  bool connected() const { return connected_; }
  /// The rate of the server's device as last set or reported.
  int line_rate() const { return line_.rate(); }

 private:
  // Where one option stands on one side of the connection.
  struct OptionSide {
    bool requested = false;  // we asked and have no answer yet
    bool enabled = false;
  };

  explicit Rfc2217Serial(int fd);
  void StartNegotiation();
  void WaitForFirstState(MonoTime wait);
  // Reads what the socket holds, in as few reads as it can: a read that
  // comes back short has emptied it.
  void ReadMore();
  // ReadMore, unless a read or a poll found the socket empty and the door
  // has not waited or slept since. The door waits whenever it finds no
  // input, and the wait's poll sees what came meanwhile, so the look would
  // only cost a system call.
  void ReadIfAny();
  void Flush();
  // Control bytes: queued, or queued and written out at once. Writing them
  // out finds a connection whose answers pile up unsent dead.
  void QueueControl(const std::vector<uint8_t>& bytes);
  void SendControl(const std::vector<uint8_t>& bytes);
  void FlushControl();
  void SendComPort(uint8_t subcommand, const std::vector<uint8_t>& value);
  void Handle(const TelnetCommand& command);
  void HandleNegotiation(uint8_t verb, uint8_t option);
  void Closed();

  int fd_;
  bool connected_ = true;
  std::optional<uint8_t> modem_state_;
  OptionSide local_[256];   // options we do (WILL/WONT)
  OptionSide remote_[256];  // options the server does (DO/DONT)
  TelnetDecoder decoder_;
  // Set from a look that found nothing to read until the next wait or sleep.
  bool found_empty_ = false;
  // Reused by every read, so a read allocates nothing.
  std::vector<uint8_t> received_data_;
  std::vector<TelnetCommand> received_commands_;
  TransmitBuffer out_;
  ReceiveBuffer in_;
  LineTime line_;
  // Last, so the clock stops polling this driver before anything else goes.
  std::unique_ptr<PollRegistration> registration_;
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_LINUX_SERIAL_RFC2217_H_
