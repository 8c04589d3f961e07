// A network serial port (the Telnet Com Port Control Option, RFC 2217) on
// the loopback address with the simulated modem behind it: the door, or any
// RFC 2217 client, connects to it as it would to ser2net or a device server.
// It drives the modem model in real time: data both ways (Telnet IAC bytes
// doubled and un-doubled), DTR through SET-CONTROL, line settings recorded
// and acknowledged, and carrier pushed with NOTIFY-MODEMSTATE. One client at
// a time; a client that goes away has dropped DTR.
#ifndef TORNELLE_SIM_RFC2217_SERVER_H_
#define TORNELLE_SIM_RFC2217_SERVER_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "sim/event_log.h"
#include "sim/modem.h"

namespace tornelle::sim {

class Rfc2217Server {
 public:
  /// The serial settings a client asked for.
  struct LineSettings {
    uint32_t baud = 0;     ///< 0 until set
    uint8_t datasize = 8;  ///< 5-8
    uint8_t parity = 1;    ///< 1 none, 2 odd, 3 even, 4 mark, 5 space
    uint8_t stopsize = 1;  ///< 1 one, 2 two, 3 one and a half
    uint8_t flow = 1;      ///< 1 none, 2 XON/XOFF, 3 hardware
  };

  /// `modem` and `log` (which may be null) must outlive the server. The
  /// server takes over the modem's output.
  Rfc2217Server(Modem& modem, EventLog* log);
  Rfc2217Server(const Rfc2217Server&) = delete;
  Rfc2217Server& operator=(const Rfc2217Server&) = delete;
  ~Rfc2217Server();

  /// Listens on 127.0.0.1:`port` (0 = any free port). Returns false and
  /// fills `error` when the socket cannot be set up.
  bool Listen(uint16_t port, std::string* error);
  /// The port listened on.
  uint16_t port() const { return port_; }
  /// With this on (the default), Serve returns when the first client leaves.
  void SetExitWhenClientLeaves(bool on) { exit_when_client_leaves_ = on; }
  /// Also watches `fd` for input; `ready` runs with the time when it has
  /// some, and returns false to stop watching (at end of file).
  void WatchFd(int fd, std::function<bool(MonoTime now)> ready);
  /// Starts the modem and serves clients until Stop (or the first client
  /// leaves, see above). Returns false and fills `error` on a socket failure.
  bool Serve(std::string* error);
  /// Makes Serve return soon. Safe from another thread or a signal handler.
  void Stop();
  /// Time since the server was made: the modem's and the log's clock.
  MonoTime Now() const;
  /// What the last client asked for (read after Serve returned).
  const LineSettings& line_settings() const { return settings_; }

 private:
  struct Watch {
    int fd;
    std::function<bool(MonoTime)> ready;
  };

  void Accept(MonoTime now);
  void CloseClient(MonoTime now);
  bool ReadClient(MonoTime now);
  bool WriteClient();
  void Received(const uint8_t* data, size_t size, MonoTime now);
  void OnOption(uint8_t verb, uint8_t option);
  void OnSubnegotiation(MonoTime now);
  void OnComPortCommand(uint8_t command, const std::string& value, MonoTime now);
  void ComPortAgreed();
  void SendModemState(bool with_delta);
  void SendCommand(uint8_t verb, uint8_t option);
  void SendComPort(uint8_t command, const std::string& value);
  void SendData(std::string_view bytes);
  void Log(MonoTime now, std::string_view kind, std::string_view detail = {});

  Modem& modem_;
  EventLog* log_;
  std::chrono::steady_clock::time_point origin_;
  int listen_fd_ = -1;
  int client_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  uint16_t port_ = 0;
  bool exit_when_client_leaves_ = true;
  std::vector<Watch> watches_;

  // Telnet state of the current client.
  enum class Rx { kData, kIac, kVerb, kSub, kSubIac };
  Rx rx_ = Rx::kData;
  uint8_t verb_ = 0;
  std::string sub_;
  bool we_[256] = {};    // options on for our side (WILL agreed)
  bool they_[256] = {};  // options on for the client's side (DO agreed)
  bool asked_will_[256] = {};
  bool asked_do_[256] = {};
  bool com_port_ = false;  // the client agreed COM-PORT-OPTION
  std::string out_;        // bytes waiting for the socket

  LineSettings settings_;
  uint8_t modemstate_mask_ = 0xff;
  uint8_t linestate_mask_ = 0;
  bool dtr_ = true;
  bool rts_ = true;
};

}  // namespace tornelle::sim

#endif  // TORNELLE_SIM_RFC2217_SERVER_H_
