// The network serial port against a server this test plays by hand, on a
// real loopback socket: what it sends when the server agrees to the com
// port option, when the line is set, when a connect cannot complete, and
// when a socket that was full has room again.
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/linux/serial_rfc2217.h"
#include "platform/testing/loopback_listener.h"

namespace tornelle {
namespace {

using Bytes = std::vector<uint8_t>;
using std::chrono::milliseconds;

Bytes ComPort(uint8_t subcommand, const Bytes& value) {
  Bytes out;
  AppendComPort(subcommand, value, &out);
  return out;
}

bool Contains(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
         haystack.end();
}

const Bytes kCarrierMask = ComPort(
    rfc2217::kSetModemStateMask, {rfc2217::kModemStateCarrier | rfc2217::kModemStateCarrierChange});

// A listening socket on 127.0.0.1; the test accepts and answers itself.
class HandServer {
 public:
  explicit HandServer(int backlog = 1) : listener_(ListenOnLoopback(backlog)) {
    EXPECT_FALSE(listener_.port.empty());
  }
  ~HandServer() {
    for (int fd : {listener_.fd, peer_}) {
      if (fd >= 0) {
        close(fd);
      }
    }
  }

  const std::string& port() const { return listener_.port; }
  const sockaddr_in& address() const { return listener_.address; }

  // The door's connection, accepted.
  void Accept() { peer_ = accept4(listener_.fd, nullptr, nullptr, SOCK_CLOEXEC); }
  int peer() const { return peer_; }

  void Send(const Bytes& bytes) const {
    ASSERT_EQ(send(peer_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // Everything the door has sent that arrives within `quiet` of the last.
  Bytes Drain(milliseconds quiet = milliseconds(100)) const {
    Bytes got;
    uint8_t chunk[65536];
    pollfd readable{peer_, POLLIN, 0};
    while (poll(&readable, 1, static_cast<int>(quiet.count())) > 0) {
      const ssize_t n = recv(peer_, chunk, sizeof chunk, 0);
      if (n <= 0) {
        break;
      }
      got.insert(got.end(), chunk, chunk + n);
    }
    return got;
  }

 private:
  LoopbackListener listener_;
  int peer_ = -1;
};

class Rfc2217SocketTest : public ::testing::Test {
 protected:
  // Connects without waiting for a first modem state; the server has
  // accepted and read the door's opening requests.
  std::unique_ptr<Rfc2217Serial> ConnectTo(HandServer& server, Bytes* opening = nullptr) {
    std::string error;
    Rfc2217Serial::Timing timing;
    timing.first_state = milliseconds(0);
    auto port = Rfc2217Serial::Connect("127.0.0.1", server.port(), &clock_, &error, timing);
    EXPECT_NE(port, nullptr) << error;
    server.Accept();
    const Bytes first = server.Drain();
    if (opening != nullptr) {
      *opening = first;
    }
    return port;
  }
  // Lets the door read and answer what the server sent.
  void Answer(Rfc2217Serial& port) {
    for (int i = 0; i < 5; ++i) {
      clock_.WaitForActivity(clock_.Now() + milliseconds(20));
    }
    port.Carrier();
  }

  RealClock clock_;
};

// Some servers take the mask only once the option is agreed: it goes out
// again then, with the question for the device's rate; an agreement
// confirmed again sends nothing more.
TEST_F(Rfc2217SocketTest, TheCarrierMaskGoesAgainWhenTheOptionIsAgreed) {
  HandServer server;
  Bytes opening;
  auto port = ConnectTo(server, &opening);
  ASSERT_NE(port, nullptr);
  EXPECT_TRUE(Contains(opening, kCarrierMask)) << "the mask goes out at once too";

  Bytes agree;
  AppendNegotiation(telnet::kDo, telnet::kOptionComPort, &agree);
  server.Send(agree);
  Answer(*port);
  const Bytes answer = server.Drain();
  EXPECT_TRUE(Contains(answer, kCarrierMask));
  EXPECT_TRUE(Contains(answer, ComPort(rfc2217::kSetBaudRate, {0, 0, 0, 0})));

  server.Send(agree);
  Answer(*port);
  EXPECT_FALSE(Contains(server.Drain(), kCarrierMask));
}

// A setting that keeps the speed (0) still sets eight data bits, no parity
// and one stop bit, and names no speed.
TEST_F(Rfc2217SocketTest, ALineSettingThatKeepsTheSpeedStillSendsTheFraming) {
  HandServer server;
  auto port = ConnectTo(server);
  ASSERT_NE(port, nullptr);
  ASSERT_TRUE(port->SetLine(0));
  const Bytes sent = server.Drain();
  Bytes framing = ComPort(rfc2217::kSetDataSize, {8});
  for (const Bytes& part : {ComPort(rfc2217::kSetParity, {rfc2217::kParityNone}),
                            ComPort(rfc2217::kSetStopSize, {rfc2217::kStopSizeOne})}) {
    framing.insert(framing.end(), part.begin(), part.end());
  }
  EXPECT_TRUE(Contains(sent, framing));
  const Bytes speed_command = {telnet::kIac, telnet::kSb, telnet::kOptionComPort,
                               rfc2217::kSetBaudRate};
  EXPECT_FALSE(Contains(sent, speed_command));
}

// A server whose queue of connections is full drops the door's SYN: the
// connect never completes, and the time limit must end it as a failure.
TEST_F(Rfc2217SocketTest, AConnectThatTimesOutIsNoConnection) {
  HandServer server(0);
  const int queued = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(
      connect(queued, reinterpret_cast<const sockaddr*>(&server.address()), sizeof(sockaddr_in)),
      0);
  std::string error;
  Rfc2217Serial::Timing timing;
  timing.connect = milliseconds(300);
  timing.first_state = milliseconds(0);
  auto port = Rfc2217Serial::Connect("127.0.0.1", server.port(), &clock_, &error, timing);
  EXPECT_EQ(port, nullptr);
  EXPECT_EQ(error, "cannot connect to 127.0.0.1:" + server.port() + ": Connection timed out");
  close(queued);
}

// Bytes left waiting when the socket filled go out when the socket has room
// again, at that wait: the door may write nothing more for a long time.
TEST_F(Rfc2217SocketTest, RoomAgainSendsWhatWaitedWithoutAnotherWrite) {
  HandServer server;
  auto port = ConnectTo(server);
  ASSERT_NE(port, nullptr);
  // Small buffers both ways, so that the socket fills soon.
  const int small = 4096;
  setsockopt(port->PollFd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(server.peer(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  const auto waiting_in_driver = [&] {
    int in_socket = 0;
    ioctl(port->PollFd(), SIOCOUTQNSD, &in_socket);
    return port->Unsent() - static_cast<size_t>(in_socket);
  };
  // Byte after byte: the driver keeps them until its buffer is full, then
  // writes it out. Until a write is cut short by the full socket.
  const uint8_t byte = 'x';
  const size_t far_more_than_the_buffers = 1 << 20;
  size_t sent = 0;
  bool cut_short = false;
  for (size_t before = 0; !cut_short && sent < far_more_than_the_buffers; ++sent) {
    ASSERT_EQ(port->TransmitBlock(&byte, 1), 1u);
    const size_t after = waiting_in_driver();
    cut_short = after > 0 && after <= before;
    before = after;
  }
  ASSERT_TRUE(cut_short) << "no write was cut short after " << sent << " bytes";

  // The server reads all the socket holds; the door only waits, once.
  size_t received = server.Drain(milliseconds(200)).size();
  const size_t waiting = waiting_in_driver();
  clock_.WaitForActivity(clock_.Now() + std::chrono::seconds(2));
  EXPECT_LT(waiting_in_driver(), waiting) << "what waited stayed in the driver";
  for (int wait = 0; wait < 1000 && received < sent; ++wait) {
    clock_.WaitForActivity(clock_.Now() + milliseconds(50));
    received += server.Drain(milliseconds(20)).size();
  }
  EXPECT_EQ(received, sent);
}

}  // namespace
}  // namespace tornelle
