// The line the door inherited as its standard input and output ("stdio"),
// as a getty hands a modem line down. On a terminal this is the termios
// driver on standard input (CLOCAL set at once, so a deliberate DTR drop
// does not hang up the board's session; a hang-up or EIO reads as carrier
// lost). On pipes or sockets it is plain bytes in and out: carrier present
// until the input ends or the output's reader is gone, DTR and line
// settings do nothing.
#ifndef TORNELLE_PLATFORM_LINUX_SERIAL_STDIO_H_
#define TORNELLE_PLATFORM_LINUX_SERIAL_STDIO_H_

#include <memory>
#include <string>

#include "platform/linux/clock_posix.h"
#include "platform/model/receive_buffer.h"
#include "platform/model/transmit_buffer.h"
#include "platform/pollable.h"
#include "platform/serial_driver.h"

namespace tornelle {

/// Opens the inherited line on descriptors `in_fd` and `out_fd` (0 and 1 in
/// the door). Returns null with `error` filled when it cannot be set up.
std::unique_ptr<SerialDriver> OpenStdioSerial(int in_fd, int out_fd, RealClock* clock,
                                              std::string* error);

/// Plain bytes over two descriptors that are not terminals. The
/// descriptors stay open and get their blocking mode back at the end.
class PipeSerial : public SerialDriver {
 public:
  PipeSerial(int in_fd, int out_fd, RealClock* clock);
  ~PipeSerial() override;

  /// Accepted, nothing changes.
  bool SetLine(int) override { return true; }
  /// Does nothing: a pipe has no modem lines.
  void SetDtr(bool) override {}
  bool HasModemLines() override { return false; }
  void PurgeInput() override;
  /// Present until the input has ended or the output's reader has gone.
  bool Carrier() override;
  /// What the input is: "a pipe", "a socket", "a file", ...
  std::string LineWithoutCarrier() override;
  bool TransmitterEmpty() override;
  /// The buffer, looked at without writing: what a pipe or socket holds
  /// beyond it counts as sent.
  size_t Unsent() override { return out_.size(); }
  bool Transmit(uint8_t byte) override;
  int Peek() override;
  int Receive() override;

 private:
  // Input and output are separate descriptors, each polled on its own.
  class InputSide : public Pollable {
   public:
    explicit InputSide(PipeSerial* owner) : owner_(owner) {}
    int PollFd() const override;
    short PollEvents() const override;
    void OnPolled(short revents) override;

   private:
    PipeSerial* owner_;
  };
  class OutputSide : public Pollable {
   public:
    explicit OutputSide(PipeSerial* owner) : owner_(owner) {}
    int PollFd() const override;
    short PollEvents() const override;
    void OnPolled(short revents) override;

   private:
    PipeSerial* owner_;
  };

  void ReadMore();
  void Flush();

  int in_fd_;
  int out_fd_;
  int original_in_flags_;
  int original_out_flags_;
  bool input_ended_ = false;
  bool output_broken_ = false;
  TransmitBuffer out_;
  ReceiveBuffer in_;
  InputSide input_side_{this};
  OutputSide output_side_{this};
  PollRegistration input_registration_;
  PollRegistration output_registration_;
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_LINUX_SERIAL_STDIO_H_
