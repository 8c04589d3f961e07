// A network serial port server played by a test's own script, to stand in
// for modems and servers that misbehave: one connection on 127.0.0.1,
// served in a thread of its own. The script reads what the door sent (its
// data with the Telnet commands taken out, and its DTR changes) and sends
// whatever it likes, raw Telnet commands included, reading the door's
// output meanwhile or, to play a server that has stopped reading, not.
#ifndef TORNELLE_TESTS_PEERS_SCRIPTED_RFC2217_PEER_TEST_H_
#define TORNELLE_TESTS_PEERS_SCRIPTED_RFC2217_PEER_TEST_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/model/telnet_codec.h"

namespace tornelle {

using PeerClock = std::chrono::steady_clock;

/// The peer's side of the one connection, as the script sees it.
class PeerLine {
 public:
  PeerLine(int fd, const std::atomic<bool>& stop) : fd_(fd), stop_(stop) {}

  /// False once the door closed the connection or the test is ending.
  bool open() const { return !closed_ && !stop_; }
  /// Everything the door sent as data, Telnet commands taken out.
  const std::string& data() const { return data_; }
  /// How many times the door has dropped DTR so far.
  int dtr_drops() const { return dtr_drops_; }

  /// Reads what the door sends for `span`, or less once `done` holds.
  /// Returns open().
  bool ReadFor(std::chrono::milliseconds span, const std::function<bool()>& done = nullptr) {
    auto until = PeerClock::now() + span;
    while (open() && !(done && done()) && PeerClock::now() < until) {
      Pump(POLLIN);
    }
    return open();
  }
  /// Waits until the door's data holds `text` after what the last wait
  /// found; false when it did not come within `limit`.
  bool AwaitText(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(30)) {
    size_t found = std::string::npos;
    ReadFor(limit, [&] { return (found = data_.find(text, searched_from_)) != std::string::npos; });
    if (found == std::string::npos) {
      return false;
    }
    searched_from_ = found + text.size();
    return true;
  }
  /// Waits until the door has dropped DTR more than `drops` times.
  bool AwaitDtrDrop(int drops, std::chrono::seconds limit = std::chrono::seconds(30)) {
    ReadFor(limit, [&] { return dtr_drops_ > drops; });
    return dtr_drops_ > drops;
  }

  /// Sends `bytes` as they are, reading the door's output while it waits
  /// for room (or, with `reading` off, reading nothing), until all went or
  /// `until` holds. Returns open().
  bool Send(const std::vector<uint8_t>& bytes, bool reading = true,
            const std::function<bool()>& until = nullptr) {
    size_t sent = 0;
    while (open() && sent < bytes.size() && !(until && until())) {
      if (Pump(static_cast<short>(POLLOUT | (reading ? POLLIN : 0))) & POLLOUT) {
        ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
          closed_ = true;
        }
        sent += n > 0 ? static_cast<size_t>(n) : 0;
      }
    }
    return open();
  }
  /// Sends text as data (IAC doubled).
  bool SendText(std::string_view text) {
    std::vector<uint8_t> bytes;
    for (char c : text) {
      AppendTelnetData(static_cast<uint8_t>(c), &bytes);
    }
    return Send(bytes);
  }
  /// Notifies the modem state: carrier on or off, with its change bit.
  bool SetCarrier(bool on) {
    std::vector<uint8_t> bytes;
    AppendComPort(rfc2217::kNotifyModemState + rfc2217::kServerOffset,
                  {static_cast<uint8_t>((on ? rfc2217::kModemStateCarrier : 0) |
                                        rfc2217::kModemStateCarrierChange)},
                  &bytes);
    return Send(bytes);
  }

 private:
  // One short poll for `events`; reads what came in. Returns the events
  // that were ready.
  short Pump(short events) {
    pollfd ready{fd_, events, 0};
    if (poll(&ready, 1, 20) <= 0) {
      return 0;
    }
    if (ready.revents & (POLLERR | POLLHUP | POLLNVAL)) {
      closed_ = true;
      return 0;
    }
    if (ready.revents & POLLIN) {
      uint8_t chunk[4096];
      ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) {
        closed_ = n == 0 || (errno != EAGAIN && errno != EINTR);
        return 0;
      }
      Decode(chunk, static_cast<size_t>(n));
    }
    return ready.revents;
  }
  void Decode(const uint8_t* bytes, size_t size) {
    std::vector<uint8_t> data;
    std::vector<TelnetCommand> commands;
    decoder_.Feed(bytes, size, &data, &commands);
    data_.append(data.begin(), data.end());
    for (const TelnetCommand& command : commands) {
      if (command.kind == TelnetCommand::Kind::kSubnegotiation &&
          command.option == telnet::kOptionComPort && command.payload.size() == 2 &&
          command.payload[0] == rfc2217::kSetControl &&
          command.payload[1] == rfc2217::kControlDtrOff) {
        ++dtr_drops_;
      }
    }
  }

  int fd_;
  const std::atomic<bool>& stop_;
  bool closed_ = false;
  TelnetDecoder decoder_;
  std::string data_;
  size_t searched_from_ = 0;
  int dtr_drops_ = 0;
};

/// Listens at once; Play serves the first connection with a script.
class ScriptedRfc2217Peer {
 public:
  using Script = std::function<void(PeerLine&)>;

  ScriptedRfc2217Peer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        listen(listener_, 1) == 0 &&
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~ScriptedRfc2217Peer() {
    Finish();
    close(listener_);
  }
  ScriptedRfc2217Peer(const ScriptedRfc2217Peer&) = delete;
  ScriptedRfc2217Peer& operator=(const ScriptedRfc2217Peer&) = delete;

  /// True when the peer listens.
  bool ok() const { return port_ != 0; }
  /// The door's PORTDEVICE for this peer.
  std::string device() const { return "rfc2217://127.0.0.1:" + std::to_string(port_); }

  /// Serves the first connection with `script` in a thread of its own; the
  /// connection is closed when the script returns.
  void Play(Script script) {
    thread_ = std::thread([this, script = std::move(script)] {
      int fd = AcceptOne();
      if (fd < 0) {
        return;
      }
      PeerLine line(fd, stop_);
      script(line);
      close(fd);
    });
  }
  /// Stops the script (its waits end at once) and waits for it to return.
  void Finish() {
    stop_ = true;
    if (thread_.joinable()) {
      thread_.join();
    }
  }

 private:
  int AcceptOne() {
    pollfd waiting{listener_, POLLIN, 0};
    while (!stop_) {
      if (poll(&waiting, 1, 20) > 0) {
        int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return fd;
      }
    }
    return -1;
  }

  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace tornelle

#endif  // TORNELLE_TESTS_PEERS_SCRIPTED_RFC2217_PEER_TEST_H_
