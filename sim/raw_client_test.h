// A bare RFC 2217 client for the simulator's tests: a loopback socket that
// sends what the test says and sorts what arrives into data, option
// negotiation and COM-PORT-OPTION answers.
#ifndef TORNELLE_SIM_RAW_CLIENT_TEST_H_
#define TORNELLE_SIM_RAW_CLIENT_TEST_H_

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tornelle::sim {

namespace telnet_bytes {
constexpr char kIac = '\xff';
constexpr char kDont = '\xfe';
constexpr char kDo = '\xfd';
constexpr char kWont = '\xfc';
constexpr char kWill = '\xfb';
constexpr char kSb = '\xfa';
constexpr char kSe = '\xf0';
constexpr uint8_t kBinary = 0;
constexpr uint8_t kEcho = 1;
constexpr uint8_t kSga = 3;
constexpr uint8_t kTerminalType = 24;
constexpr uint8_t kComPort = 44;
}  // namespace telnet_bytes

/// One option negotiation as it went over the wire: verb and option.
using Negotiation = std::pair<uint8_t, uint8_t>;

// What a bare client sees: data with IAC doubling undone, the option
// negotiations, and the COM-PORT-OPTION answers (command and value).
struct Received {
  std::string data;
  std::vector<Negotiation> options;
  std::vector<std::pair<int, std::string>> com_port;
};

inline std::string Negotiate(uint8_t verb, uint8_t option) {
  return std::string{telnet_bytes::kIac, static_cast<char>(verb), static_cast<char>(option)};
}

class RawClient {
 public:
  /// `receive_buffer` (bytes, 0 = the system's) makes a client that can
  /// fall behind.
  explicit RawClient(uint16_t port, int receive_buffer = 0) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (receive_buffer > 0) {
      setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;
  ~RawClient() { Close(); }
  bool connected() const { return connected_; }
  void Close() {
    if (fd_ >= 0) {
      close(fd_);
    }
    fd_ = -1;
  }
  void Send(std::string_view bytes) {
    ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  /// A COM-PORT-OPTION command; IAC in the value goes doubled.
  void ComPort(int command, const std::string& value) {
    using namespace telnet_bytes;
    std::string message{kIac, kSb, static_cast<char>(kComPort), static_cast<char>(command)};
    for (char c : value) {
      message.push_back(c);
      if (c == kIac) {
        message.push_back(c);
      }
    }
    Send(message + std::string{kIac, kSe});
  }
  /// Ends the connection from this side and waits until the server has
  /// closed its side too, so it is ready for the next client.
  bool Leave() {
    shutdown(fd_, SHUT_WR);
    bool closed = ReadToEnd();
    Close();
    return closed;
  }
  // Reads until `done` holds or 5 seconds pass; returns whether it held.
  template <typename Done>
  bool ReadUntil(Done done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done(got_) && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) {
        continue;
      }
      char buffer[16384];
      ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) {
        closed_by_peer_ = true;
        return done(got_);
      }
      Parse(std::string_view(buffer, static_cast<size_t>(n)));
    }
    return done(got_);
  }
  /// Reads until `text` has arrived as data.
  bool ReadData(const std::string& text) {
    return ReadUntil([&](const Received& r) { return r.data.find(text) != std::string::npos; });
  }
  /// Reads until the server has closed the connection.
  bool ReadToEnd() {
    return ReadUntil([this](const Received&) { return closed_by_peer_; });
  }
  Received& got() { return got_; }

 private:
  void Parse(std::string_view bytes) {
    using namespace telnet_bytes;
    raw_.append(bytes);
    size_t i = 0;
    while (i < raw_.size()) {
      if (raw_[i] != kIac) {
        got_.data.push_back(raw_[i++]);
        continue;
      }
      if (i + 1 >= raw_.size()) {
        break;
      }
      char verb = raw_[i + 1];
      if (verb == kIac) {
        got_.data.push_back(kIac);
        i += 2;
      } else if (verb == kSb) {
        std::string body;
        size_t end = i + 2;
        while (end + 1 < raw_.size() && !(raw_[end] == kIac && raw_[end + 1] == kSe)) {
          body.push_back(raw_[end]);
          end += raw_[end] == kIac && raw_[end + 1] == kIac ? 2 : 1;
        }
        if (end + 1 >= raw_.size()) {
          break;
        }
        if (body.size() >= 2 && body[0] == static_cast<char>(kComPort)) {
          got_.com_port.emplace_back(static_cast<uint8_t>(body[1]), body.substr(2));
        }
        i = end + 2;
      } else {
        if (i + 2 >= raw_.size()) {
          break;
        }
        got_.options.emplace_back(static_cast<uint8_t>(verb), static_cast<uint8_t>(raw_[i + 2]));
        i += 3;
      }
    }
    raw_.erase(0, i);
  }

  int fd_ = -1;
  bool connected_ = false;
  bool closed_by_peer_ = false;
  std::string raw_;
  Received got_;
};

/// A NOTIFY-MODEMSTATE arrived with carrier detect as `carrier` (0x80 or 0).
inline bool HasModemState(const Received& r, uint8_t carrier) {
  for (const auto& [command, value] : r.com_port) {
    if (command == 107 && !value.empty() && (static_cast<uint8_t>(value[0]) & 0x80) == carrier) {
      return true;
    }
  }
  return false;
}

}  // namespace tornelle::sim

#endif  // TORNELLE_SIM_RAW_CLIENT_TEST_H_
