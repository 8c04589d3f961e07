// The network serial port against RFC 2217 servers written by others:
// python3-serial's PortManager (in front of a loop-back port) and ser2net
// (in front of a pseudo-terminal). Each test is skipped when its server is
// not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/linux/serial_rfc2217.h"
#include "platform/testing/pseudo_terminal.h"
#include "tests/peers/peer_process_test.h"

namespace tornelle {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr char kPython[] = "/usr/bin/python3";

class Rfc2217PeerTest : public ::testing::Test {
 protected:
  // Connects, trying again while the server is still starting.
  std::unique_ptr<Rfc2217Serial> ConnectWhenReady(const std::string& port) {
    std::string error;
    MonoTime limit = clock_.Now() + seconds(10);
    while (clock_.Now() < limit) {
      auto driver = Rfc2217Serial::Connect("127.0.0.1", port, &clock_, &error);
      if (driver) {
        return driver;
      }
      clock_.SleepUntil(clock_.Now() + milliseconds(50));
    }
    ADD_FAILURE() << error;
    return nullptr;
  }
  // Sends `text` and collects what comes back until `count` bytes came.
  std::string Receive(Rfc2217Serial& port, size_t count) {
    std::string got;
    MonoTime limit = clock_.Now() + seconds(5);
    while (got.size() < count && clock_.Now() < limit) {
      if (port.Peek() >= 0) {
        got.push_back(static_cast<char>(port.Receive()));
      } else {
        clock_.WaitForActivity(limit);
      }
    }
    return got;
  }
  void Send(Rfc2217Serial& port, const std::string& text) {
    for (char c : text) {
      while (!port.Transmit(static_cast<uint8_t>(c))) {
        clock_.WaitForActivity(clock_.Now() + seconds(1));
      }
    }
  }

  RealClock clock_;
};

const std::string kAwkward("\x00\xFF\xFF\r\n\x03\x13 hello", 13);

TEST_F(Rfc2217PeerTest, PythonSerialPortManager) {
  if (std::system("/usr/bin/python3 -c 'import serial.rfc2217' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "python3-serial is not installed for /usr/bin/python3";
  }
  PeerProcess server({kPython, TORNELLE_SOURCE_DIR "/tests/peers/rfc2217_loop_server.py"});
  std::string tcp_port = server.FirstLine(seconds(10));
  ASSERT_FALSE(tcp_port.empty()) << "the server printed no port";
  auto port = ConnectWhenReady(tcp_port);
  ASSERT_NE(port, nullptr);

  EXPECT_TRUE(port->Carrier());  // loop:// always has carrier; pushed on agreeing the option
  ASSERT_TRUE(port->SetLine(9600));
  port->SetDtr(false);
  port->SetDtr(true);
  port->PurgeInput();
  Send(*port, kAwkward);
  EXPECT_EQ(Receive(*port, kAwkward.size()), kAwkward);  // the server's answers are stripped
  EXPECT_TRUE(port->Carrier());
}

TEST_F(Rfc2217PeerTest, Ser2net) {
  if (access("/usr/sbin/ser2net", X_OK) != 0) {
    GTEST_SKIP() << "ser2net is not installed";
  }
  PseudoTerminal line;
  ASSERT_TRUE(line.ok());
  std::string tcp_port = FreeLoopbackPort();
  // '#' separates lines of a -Y configuration.
  std::string config = "connection: &door#  accepter: telnet(rfc2217),tcp,127.0.0.1," + tcp_port +
                       "#  connector: serialdev," + line.slave_path() + ",9600n81,local";
  // ser2net replaces its pid file and removes it at exit: give it one of
  // its own, never a shared path.
  std::string pid_file = "/tmp/tornelle_ser2net." + std::to_string(getpid()) + ".pid";
  PeerProcess server({"/usr/sbin/ser2net", "-n", "-u", "-P", pid_file, "-Y", config});
  auto port = ConnectWhenReady(tcp_port);
  ASSERT_NE(port, nullptr);

  // A pseudo-terminal has no modem lines: ser2net notifies a modem state of
  // 0 (no carrier) at once.
  EXPECT_NE(port->modem_state(), std::nullopt);
  EXPECT_FALSE(port->Carrier());
  ASSERT_TRUE(port->SetLine(2400));
  Send(*port, kAwkward);
  std::string got;
  MonoTime limit = clock_.Now() + seconds(5);
  while (got.size() < kAwkward.size() && clock_.Now() < limit) {
    got += line.Read(kAwkward.size() - got.size(), milliseconds(50));
    port->TransmitterEmpty();
  }
  EXPECT_EQ(got, kAwkward);
  ASSERT_TRUE(line.Send(kAwkward));
  EXPECT_EQ(Receive(*port, kAwkward.size()), kAwkward);
  port.reset();
  unlink(pid_file.c_str());
}

}  // namespace
}  // namespace tornelle
