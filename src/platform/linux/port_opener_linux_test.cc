/*
 * Exercises the port opener against real system objects: pseudo-terminals as serial devices, a
 * small loopback server for network ports, and lock files in a temporary directory. The fixture's
 * opener shares its clock with the tests, so a wait on that clock can be woken by an opened
 * driver. The tests look at what Open returns, at the error or notice text, and at the descriptors
 * and lock files left after closing. The last one uses the machine's shared lock directory and is
 * skipped where that is not writable.
 */
#include "platform/linux/port_opener_linux.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "platform/linux/serial_rfc2217.h"
#include "platform/testing/pseudo_terminal.h"

namespace tornelle {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

class LinuxPortOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the X
    // characters.
    char pattern[] = "/tmp/opener_lock.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    lock_dir_ = pattern;
    opener_ = std::make_unique<LinuxPortOpener>(&clock_, lock_dir_);
  }
  void TearDown() override { std::filesystem::remove_all(lock_dir_); }

  // Declared before opener_ and so destroyed after it, since the opener keeps a pointer to this
  // clock.
  RealClock clock_;
  std::string lock_dir_;
  std::unique_ptr<LinuxPortOpener> opener_;
};

TEST_F(LinuxPortOpenerTest, NoneAnswersAndDiscards) {
  for (const char* name : {"none", "NONE"}) {
    std::string error;
    auto port = opener_->Open(name, &error);
    ASSERT_NE(port, nullptr) << name;
    EXPECT_FALSE(port->Carrier());
    EXPECT_TRUE(port->Transmit('x'));
    EXPECT_TRUE(port->TransmitterEmpty());
    EXPECT_EQ(port->Peek(), -1);
    EXPECT_EQ(port->Receive(), -1);
    EXPECT_TRUE(port->SetLine(2400));
  }
}

TEST_F(LinuxPortOpenerTest, FailuresSayWhy) {
  struct Case {
    std::string device;
    std::string error;
  };
  const Case cases[] = {
      {"/nonexistent/ttyUSB0", "cannot open /nonexistent/ttyUSB0: No such file or directory"},
      {"rfc2217://127.0.0.1",
       "bad network port address: rfc2217://127.0.0.1 (want rfc2217://HOST:PORT)"},
      {"", "no port device named"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(opener_->Open(c.device, &error), nullptr) << c.device;
    EXPECT_EQ(error, c.error);
  }
}

TEST_F(LinuxPortOpenerTest, NetworkAddressesAreParsed) {
  struct Case {
    std::string url;
    bool ok;
    std::string host, port;
  };
  const Case cases[] = {
      {"rfc2217://127.0.0.1:7000", true, "127.0.0.1", "7000"},
      {"RFC2217://localhost:2217", true, "localhost", "2217"},
      {"rfc2217://[::1]:7000", true, "::1", "7000"},
      {"rfc2217://host:7000/?logging=debug", true, "host", "7000"},
      {"rfc2217://host:", false, "", ""},
      {"rfc2217://:7000", false, "", ""},
      {"rfc2217://host:70x", false, "", ""},
      {"rfc2217://[::1]7000", false, "", ""},
      {"/dev/ttyUSB0", false, "", ""},
  };
  for (const Case& c : cases) {
    std::string host, port;
    EXPECT_EQ(LinuxPortOpener::ParseNetworkAddress(c.url, &host, &port), c.ok) << c.url;
    if (c.ok) {
      EXPECT_EQ(host, c.host);
      EXPECT_EQ(port, c.port);
    }
  }
}

TEST_F(LinuxPortOpenerTest, DeviceIsWatchedByTheClockWhileOpen) {
  PseudoTerminal line;
  ASSERT_TRUE(line.ok());
  std::string error;
  auto port = opener_->Open(line.slave_path(), &error);
  ASSERT_NE(port, nullptr) << error;
  EXPECT_EQ(opener_->notice(), "");
  ASSERT_TRUE(line.Send("R"));
  MonoTime deadline = clock_.Now() + seconds(30);
  // A wait may return before the byte can be read, so the loop looks again; the deadline keeps a
  // lost wake-up from hanging the test.
  while (port->Peek() < 0 && clock_.Now() < deadline) {
    clock_.WaitForActivity(deadline);
  }
  EXPECT_LT(clock_.Now(), deadline);
  EXPECT_EQ(port->Receive(), 'R');
  port.reset();
  clock_.WaitForActivity(clock_.Now());  // the driver is no longer polled
}

TEST_F(LinuxPortOpenerTest, LockedDeviceIsBusyAndMissingLockDirectoryIsANotice) {
  PseudoTerminal line;
  ASSERT_TRUE(line.ok());
  // The child only lends its pid to the lock file, as a living process other than this one.
  pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    sleep(30);
    // _exit skips the exit handlers and stream flushing that the child inherited from the test
    // process.
    _exit(0);
  }
  // /dev/pts/N is locked as LCK..pts_N.
  std::string name = "pts_" + line.slave_path().substr(line.slave_path().rfind('/') + 1);
  std::ofstream(lock_dir_ + "/LCK.." + name) << UucpLock::FormatPid(holder);
  std::string error;
  EXPECT_EQ(opener_->Open(line.slave_path(), &error), nullptr);
  EXPECT_EQ(error, "port busy: locked by pid " + std::to_string(holder));
  kill(holder, SIGKILL);
  // Reaps the killed child, which would otherwise stay a zombie until the test process ends.
  waitpid(holder, nullptr, 0);

  LinuxPortOpener unlocked(&clock_, lock_dir_ + "/missing");
  auto port = unlocked.Open(line.slave_path(), &error);
  EXPECT_NE(port, nullptr);
  EXPECT_NE(unlocked.notice().find("no UUCP lock taken"), std::string::npos);
}

// The iterator's own descriptor is counted too, the same in each call, so only the difference
// between two counts means something.
size_t OpenDescriptorCount() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                           std::filesystem::directory_iterator()));
}

// A com port server that takes one connection and says carrier is up.
class GreetingServer {
 public:
  GreetingServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listener_, reinterpret_cast<sockaddr*>(&address), length);
    // The socket listens before the thread starts, so a client can connect as soon as the
    // constructor returns, even if accept4 has not run yet.
    listen(listener_, 1);
    // The address was bound with port 0, which lets the kernel pick a free port; this reads back
    // which one.
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = std::to_string(ntohs(address.sin_port));
    thread_ = std::thread([this] {
      const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      const uint8_t carrier_on[] = {255, 250, 44, 107, 0x80, 255, 240};
      // MSG_NOSIGNAL turns a client that has already gone into an error return, where a SIGPIPE
      // would kill the whole test process.
      send(connection, carrier_on, sizeof carrier_on, MSG_NOSIGNAL);
      char ignored[256];
      // Runs until the client closes its end or the connection fails, which is what makes the join
      // in Finish wait for the client.
      while (recv(connection, ignored, sizeof ignored, 0) > 0) {
      }
      close(connection);
    });
  }
  ~GreetingServer() { Finish(); }
  const std::string& port() const { return port_; }
  /// Waits until the client has gone, and closes the server.
  void Finish() {
    // Finish runs again from the destructor after an explicit call, and the thread can be joined
    // only once.
    if (listener_ < 0) {
      return;
    }
    // On Linux this wakes an accept4 that is still blocked, so the join returns even if no client
    // ever came.
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
    listener_ = -1;
  }

 private:
  int listener_ = -1;
  std::string port_;
  std::thread thread_;
};

// Every kind of port, opened and closed, or refused: the door is left
// with the descriptors it had.
TEST_F(LinuxPortOpenerTest, NoPortLeavesADescriptorOpen) {
  PseudoTerminal line;
  ASSERT_TRUE(line.ok());
  std::string refused_port;
  {
    GreetingServer probe;  // a port that was free a moment ago
    refused_port = probe.port();
    RealClock clock;
    std::string error;
    // Declared after the probe, so the client is destroyed first and the server's thread can
    // finish. The listener closes with the block, leaving a port number where connecting is
    // refused.
    auto taken = Rfc2217Serial::Connect("127.0.0.1", probe.port(), &clock, &error);
  }
  // Ports that open are mixed with ones refused at different stages: a missing path, a device that
  // is no terminal, a port without a listener and an address without a port.
  const std::string devices[] = {"none",
                                 line.slave_path(),
                                 lock_dir_ + "/missing",
                                 "/dev/null",
                                 "network",
                                 "rfc2217://127.0.0.1:" + refused_port,
                                 "rfc2217://127.0.0.1"};
  for (const std::string& device : devices) {
    SCOPED_TRACE(device);
    std::optional<GreetingServer> server;
    std::string name = device;
    if (device == "network") {
      server.emplace();
      name = "rfc2217://127.0.0.1:" + server->port();
    }
    // Counted after the server has started, so its listener is included. If that makes 10, Finish
    // must bring the count to 9, with both ends of the connection closed as well.
    const size_t before = OpenDescriptorCount();
    std::string error;
    auto port = opener_->Open(name, &error);
    EXPECT_EQ(port != nullptr, device == "none" || device == line.slave_path() || server) << error;
    port.reset();
    if (server) {
      server->Finish();  // the server's end of the connection is gone too
      EXPECT_EQ(OpenDescriptorCount(), before - 1) << "only the server's listener went";
    } else {
      EXPECT_EQ(OpenDescriptorCount(), before) << error;
    }
  }
}

// Without a lock directory of its own, as the door builds it, the opener
// takes its locks where every modem program on the machine looks.
TEST(LinuxPortOpenerDefaultTest, LocksInTheSharedLockDirectory) {
  if (access("/var/lock", W_OK) != 0) {
    GTEST_SKIP() << "the shared lock directory /var/lock is not writable here";
  }
  PseudoTerminal line;
  ASSERT_TRUE(line.ok());
  const std::string lock =
      "/var/lock/LCK..pts_" + line.slave_path().substr(line.slave_path().rfind('/') + 1);
  RealClock clock;
  // No directory is passed, so the default one is under test.
  LinuxPortOpener opener(&clock);
  std::string error;
  auto port = opener.Open(line.slave_path(), &error);
  ASSERT_NE(port, nullptr) << error;
  EXPECT_EQ(opener.notice(), "");
  std::ifstream held(lock);
  std::string text((std::istreambuf_iterator<char>(held)), {});
  EXPECT_EQ(text, UucpLock::FormatPid(getpid())) << lock;
  // The lock goes with the driver: destroying the port must also remove the file.
  port.reset();
  EXPECT_FALSE(std::filesystem::exists(lock));
}

}  // namespace
}  // namespace tornelle
