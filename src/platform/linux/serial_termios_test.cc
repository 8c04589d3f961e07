#include "platform/linux/serial_termios.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/testing/pseudo_terminal.h"

namespace tornelle {
namespace {

using std::chrono::milliseconds;

// The driver on the slave of a pseudo-terminal; the test is the far end on
// the master.
class TermiosSerialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.ok());
    char pattern[] = "/tmp/termios_lock.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    lock_dir_ = pattern;
    // The line as a board might leave it: no software flow control,
    // hardware flow control on, 7 data bits, even parity, two stop bits.
    ChangeSlave([](termios* t) {
      t->c_iflag &= ~(IXON | IXOFF);
      t->c_cflag &= ~CSIZE;
      t->c_cflag |= CS7 | PARENB | CSTOPB | CRTSCTS | HUPCL;
      cfsetspeed(t, B9600);
    });
  }
  void TearDown() override {
    port_.reset();
    std::filesystem::remove_all(lock_dir_);
  }

  void OpenPort() {
    std::string error;
    port_ = TermiosSerial::Open(pty_.slave_path(), lock_dir_, &clock_, &error, nullptr);
    ASSERT_NE(port_, nullptr) << error;
  }

  // The lock file the shared convention names for the slave device.
  std::string DeviceLock() const {
    std::string name = pty_.slave_path().substr(std::string("/dev/").size());
    std::replace(name.begin(), name.end(), '/', '_');
    return lock_dir_ + "/LCK.." + name;
  }

  // Reads or changes the slave's settings through a descriptor of our own.
  termios SlaveSettings() {
    int fd = open(pty_.slave_path().c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    EXPECT_EQ(tcgetattr(fd, &t), 0);
    close(fd);
    return t;
  }
  template <typename Change>
  void ChangeSlave(Change change) {
    int fd = open(pty_.slave_path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios t;
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    change(&t);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
    close(fd);
  }

  // Takes what the port received, waiting in the clock, until `count`
  // bytes came or a generous limit passed.
  std::string ReceiveFromPort(size_t count) {
    std::string got;
    MonoTime limit = clock_.Now() + std::chrono::seconds(5);
    while (got.size() < count && clock_.Now() < limit) {
      if (port_->Peek() < 0) {
        clock_.WaitForActivity(limit);
        continue;
      }
      got.push_back(static_cast<char>(port_->Receive()));
    }
    return got;
  }

  RealClock clock_;
  PseudoTerminal pty_;
  std::string lock_dir_;
  std::unique_ptr<TermiosSerial> port_;
};

const std::string kAwkwardBytes("\x00\xFF\r\n\x03\x13\x11\x1A\x7F\x80 text", 15);

TEST_F(TermiosSerialTest, RawBytesBothWays) {
  OpenPort();
  ASSERT_TRUE(pty_.Send(kAwkwardBytes));
  EXPECT_EQ(ReceiveFromPort(kAwkwardBytes.size()), kAwkwardBytes);
  EXPECT_EQ(port_->Peek(), -1);
  EXPECT_EQ(port_->Receive(), -1);

  for (char c : kAwkwardBytes) {
    ASSERT_TRUE(port_->Transmit(static_cast<uint8_t>(c)));
  }
  EXPECT_EQ(pty_.Read(kAwkwardBytes.size()), kAwkwardBytes);  // no echo, no CR LF mapping
}

TEST_F(TermiosSerialTest, OpenMakesTheLineRawButKeepsSpeedAndFlowControl) {
  OpenPort();
  termios t = SlaveSettings();
  EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP), 0u);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & PARENB, 0u);
  EXPECT_NE(t.c_cflag & CLOCAL, 0u);
  EXPECT_EQ(t.c_cflag & HUPCL, 0u);
  EXPECT_NE(t.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
}

TEST_F(TermiosSerialTest, SetLineIsAppliedAndReadBack) {
  OpenPort();
  ASSERT_TRUE(port_->SetLine(2400));
  termios t = SlaveSettings();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B2400));
  EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B2400));
  EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8));

  ASSERT_TRUE(port_->SetLine(0));  // keeps the speed
  EXPECT_EQ(cfgetospeed(&(t = SlaveSettings())), static_cast<speed_t>(B2400));
  EXPECT_FALSE(port_->SetLine(12345));
}

TEST_F(TermiosSerialTest, SpeedTableCoversTheModemRates) {
  const std::pair<int, speed_t> rates[] = {
      {300, B300},   {600, B600},     {1200, B1200},   {2400, B2400},   {4800, B4800},
      {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
      // The rates of USB adapters and fast serial cards.
      {230400, B230400}, {460800, B460800}, {500000, B500000}, {576000, B576000},
      {921600, B921600}, {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
      {2000000, B2000000}};
  for (auto [bps, speed] : rates) {
    EXPECT_EQ(TermiosSerial::SpeedFor(bps), speed) << bps;
  }
  EXPECT_EQ(TermiosSerial::SpeedFor(110), std::nullopt);
  EXPECT_EQ(TermiosSerial::SpeedFor(0), std::nullopt);
  EXPECT_EQ(TermiosSerial::SpeedFor(1499999), std::nullopt);
}

TEST_F(TermiosSerialTest, PurgeDropsWhatWasReceivedAndNotRead) {
  OpenPort();
  ASSERT_TRUE(pty_.Send("old bytes"));
  ASSERT_EQ(ReceiveFromPort(1), "o");  // part read into the driver, part waiting
  port_->PurgeInput();
  EXPECT_EQ(port_->Peek(), -1);
  ASSERT_TRUE(pty_.Send("new"));
  EXPECT_EQ(ReceiveFromPort(3), "new");
}

TEST_F(TermiosSerialTest, FullDeviceFillsTheBufferThenDrainsInOrder) {
  OpenPort();
  // Send until the device and the transmit buffer are full.
  std::string sent;
  for (int i = 0; i < 4 * 1024 * 1024; ++i) {
    uint8_t byte = static_cast<uint8_t>(i * 31 + i / 256);
    if (!port_->Transmit(byte)) {
      break;
    }
    sent.push_back(static_cast<char>(byte));
  }
  ASSERT_LT(sent.size(), 4u * 1024 * 1024) << "the device never filled up";
  EXPECT_FALSE(port_->TransmitterEmpty());

  // The waits alone move the rest into the device as the far end reads.
  std::string got;
  for (int idle = 0; got.size() < sent.size() && idle < 3;) {
    clock_.WaitForActivity(clock_.Now());
    std::string more = pty_.Read(sent.size() - got.size(), milliseconds(200));
    idle = more.empty() ? idle + 1 : 0;
    got += more;
  }
  EXPECT_EQ(got.size(), sent.size());
  EXPECT_TRUE(got == sent) << "bytes lost or out of order";
  EXPECT_TRUE(port_->TransmitterEmpty());
}

// A drain that only asks whether the transmitter is empty (no wait in
// between) still gets what waits in the driver out to the device.
TEST_F(TermiosSerialTest, AskingWhetherTheTransmitterIsEmptySendsWhatWaits) {
  OpenPort();
  const std::string command = "ATDT5551234\r";
  ASSERT_EQ(port_->TransmitBlock(reinterpret_cast<const uint8_t*>(command.data()), command.size()),
            command.size());
  bool empty = false;
  for (int look = 0; look < 200 && !(empty = port_->TransmitterEmpty()); ++look) {
    std::this_thread::sleep_for(milliseconds(10));
  }
  EXPECT_TRUE(empty);
  EXPECT_EQ(pty_.Read(command.size(), milliseconds(1000)), command);
}

// Sends a MiB through `port` in blocks, waiting in `clock` whenever the
// device takes no more, while the far end reads as it pleases: a wait that
// found no room ends when the device takes more, not at its deadline.
void SendMegabyteThrough(TermiosSerial& port, RealClock& clock, PseudoTerminal& far) {
  std::string block(1 << 20, '\0');
  for (size_t i = 0; i < block.size(); ++i) {
    block[i] = static_cast<char>(i * 7 + i / 4096);
  }
  const auto* data = reinterpret_cast<const uint8_t*>(block.data());
  size_t taken = port.TransmitBlock(data, block.size());
  ASSERT_LT(taken, block.size()) << "the device took a whole MiB at once";
  std::string got;
  std::thread far_end([&] { got = far.Read(block.size(), std::chrono::seconds(20)); });
  const MonoTime deadline = clock.Now() + std::chrono::seconds(30);
  while (taken < block.size() && clock.Now() < deadline) {
    clock.WaitForActivity(deadline);
    taken += port.TransmitBlock(data + taken, block.size() - taken);
  }
  // The last of it leaves the buffer as the clock is about to wait; from
  // then on nothing wakes a wait for the device's own queue: look again.
  while (!port.TransmitterEmpty() && clock.Now() < deadline) {
    clock.WaitForActivity(std::min(deadline, clock.Now() + milliseconds(10)));
  }
  EXPECT_LT(clock.Now(), deadline) << "a wait for room slept until its deadline";
  far_end.join();
  EXPECT_EQ(got.size(), block.size());
  EXPECT_TRUE(got == block) << "bytes lost or out of order";
}

TEST_F(TermiosSerialTest, BlockGoesThroughWholeAndEachWaitForRoomEndsWhenThereIsRoom) {
  OpenPort();
  SendMegabyteThrough(*port_, clock_, pty_);
}

TEST_F(TermiosSerialTest, ALineWrittenOnADescriptorOfItsOwnIsWatchedForRoomToo) {
  // An inherited line read on one descriptor and written on another.
  const int in = open(pty_.slave_path().c_str(), O_RDONLY | O_NOCTTY);
  const int out = open(pty_.slave_path().c_str(), O_WRONLY | O_NOCTTY);
  ASSERT_GE(in, 0);
  ASSERT_GE(out, 0);
  std::string error;
  port_ = TermiosSerial::Adopt(in, out, &clock_, &error);
  ASSERT_NE(port_, nullptr) << error;
  SendMegabyteThrough(*port_, clock_, pty_);
  port_.reset();
  close(in);
  close(out);
}

// What a waiting loop sees of a slow line: the count of bytes still to
// leave falls as the far end takes them, also once the buffer has gone
// into the device.
TEST_F(TermiosSerialTest, UnsentFallsAsTheFarEndReads) {
  OpenPort();
  EXPECT_EQ(port_->Unsent(), 0u);
  size_t sent = 0;
  while (port_->Transmit('u') && sent < 4 * 1024 * 1024) {
    ++sent;
  }
  const size_t full = port_->Unsent();
  EXPECT_GE(full, TransmitBuffer::kDefaultCapacity) << "a full buffer at least";
  EXPECT_LE(full, sent);
  // The device takes room back in pieces of its own size: the count never
  // rises and falls at least once in every few KiB the far end takes.
  std::string got;
  size_t before = full, taken_since_fall = 0;
  while (got.size() < sent) {
    std::string more = pty_.Read(1000, milliseconds(200));
    if (more.empty()) {
      break;
    }
    got += more;
    clock_.WaitForActivity(clock_.Now());  // lets the driver refill the device
    const size_t now = port_->Unsent();
    EXPECT_LE(now, before);
    taken_since_fall = now < before || now == 0 ? 0 : taken_since_fall + more.size();
    EXPECT_LE(taken_since_fall, 8192u) << "after " << got.size() << " bytes taken";
    before = now;
  }
  EXPECT_EQ(got.size(), sent);
  EXPECT_EQ(port_->Unsent(), 0u);
}

TEST_F(TermiosSerialTest, NoModemLinesMeansCarrierPresentUntilTheFarEndHangsUp) {
  OpenPort();
  EXPECT_EQ(port_->LineWithoutCarrier(), "a terminal without modem lines");
  EXPECT_TRUE(port_->Carrier());
  EXPECT_TRUE(port_->SignalsCarrier());  // no carrier to change, none to look at
  port_->SetDtr(false);                  // nothing to lower; must not fail
  port_->SetDtr(true);
  EXPECT_TRUE(port_->Carrier());
  pty_.CloseMaster();
  clock_.WaitForActivity(clock_.Now() + milliseconds(100));
  EXPECT_FALSE(port_->Carrier());
  EXPECT_TRUE(port_->TransmitterEmpty());  // nothing can leave; never wait for it
  EXPECT_TRUE(port_->Transmit('x'));
}

TEST_F(TermiosSerialTest, LockIsHeldWhileOpenAndClosingRestoresTheBoardsSettings) {
  OpenPort();
  std::string lock = DeviceLock();
  EXPECT_TRUE(std::filesystem::exists(lock));
  ASSERT_TRUE(port_->SetLine(19200));
  port_.reset();
  EXPECT_FALSE(std::filesystem::exists(lock));
  termios t = SlaveSettings();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));  // the caller is on line at it
  EXPECT_EQ(t.c_cflag & HUPCL, 0u);                          // closing never drops DTR
  EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8));
  EXPECT_NE(t.c_lflag & ICANON, 0u);  // the board's own line editing is back
}

TEST_F(TermiosSerialTest, ALinkToTheDeviceTakesTheDevicesOwnLock) {
  std::string link = lock_dir_ + "/modem";
  ASSERT_EQ(symlink(pty_.slave_path().c_str(), link.c_str()), 0);
  std::string error;
  port_ = TermiosSerial::Open(link, lock_dir_, &clock_, &error, nullptr);
  ASSERT_NE(port_, nullptr) << error;
  EXPECT_TRUE(std::filesystem::exists(DeviceLock()));
  EXPECT_FALSE(std::filesystem::exists(lock_dir_ + "/LCK..modem"));
  port_.reset();
  EXPECT_FALSE(std::filesystem::exists(DeviceLock()));
}

TEST_F(TermiosSerialTest, ALinkToADeviceLockedByALiveProcessIsBusy) {
  std::string link = lock_dir_ + "/modem";
  ASSERT_EQ(symlink(pty_.slave_path().c_str(), link.c_str()), 0);
  pid_t holder = fork();  // alive, and none of our ancestors
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    pause();
    _exit(0);
  }
  std::ofstream(DeviceLock()) << UucpLock::FormatPid(holder);
  std::string error;
  EXPECT_EQ(TermiosSerial::Open(link, lock_dir_, &clock_, &error, nullptr), nullptr);
  EXPECT_EQ(error, "port busy: locked by pid " + std::to_string(holder));
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
}

// A goodbye put in the buffer as a block, and the port closed at once: the
// caller still reads all of it.
TEST_F(TermiosSerialTest, BytesStillBufferedAreWrittenBeforeTheClose) {
  OpenPort();
  const std::string goodbye = "Goodbye, and thank you for calling.\r\n";
  EXPECT_EQ(port_->TransmitBlock(reinterpret_cast<const uint8_t*>(goodbye.data()), goodbye.size()),
            goodbye.size());
  port_.reset();
  EXPECT_EQ(pty_.Read(goodbye.size()), goodbye);
}

size_t OpenDescriptorCount() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                           std::filesystem::directory_iterator()));
}

// Something that opens but is no terminal: refused with the reason, and
// neither its lock nor its descriptor stays behind.
TEST_F(TermiosSerialTest, ADeviceThatIsNoTerminalIsRefused) {
  const std::string file = lock_dir_ + "/modem.txt";
  std::ofstream(file) << "not a modem";
  for (const std::string& path : {std::string("/dev/null"), file}) {
    const size_t open_before = OpenDescriptorCount();
    std::string error;
    EXPECT_EQ(TermiosSerial::Open(path, lock_dir_, &clock_, &error, nullptr), nullptr) << path;
    EXPECT_EQ(error, "cannot open " + path + ": Inappropriate ioctl for device");
    EXPECT_EQ(OpenDescriptorCount(), open_before) << path;
    EXPECT_FALSE(std::filesystem::exists(lock_dir_ + "/" + UucpLock::LockFileName(path))) << path;
  }
}

TEST_F(TermiosSerialTest, OpenFailsWithTheReason) {
  std::string error;
  auto port = TermiosSerial::Open(lock_dir_ + "/nonexistent", lock_dir_, nullptr, &error, nullptr);
  EXPECT_EQ(port, nullptr);
  EXPECT_EQ(error, "cannot open " + lock_dir_ + "/nonexistent: No such file or directory");
}

}  // namespace
}  // namespace tornelle
