#include "platform/linux/serial_rfc2217.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/testing/interrupting_signal.h"
#include "platform/testing/loopback_listener.h"

namespace tornelle {
namespace {

using Bytes = std::vector<uint8_t>;
using std::chrono::milliseconds;
using std::chrono::seconds;
using telnet::kIac;
using telnet::kSb;
using telnet::kSe;

Bytes ComPort(uint8_t subcommand, const Bytes& value) {
  Bytes out;
  AppendComPort(subcommand, value, &out);
  return out;
}
Bytes Negotiation(uint8_t verb, uint8_t option) {
  Bytes out;
  AppendNegotiation(verb, option, &out);
  return out;
}
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) {
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}
bool Contains(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
         haystack.end();
}

const Bytes kCarrierOn = ComPort(107, {0x80});

// A com port server on 127.0.0.1 for one connection: it sends `greeting`
// on accepting and records every byte the client sends (or, with `reads`
// off, never reads a byte of it).
class LoopbackServer {
 public:
  explicit LoopbackServer(Bytes greeting, bool reads = true)
      : greeting_(std::move(greeting)), reads_(reads) {
    const LoopbackListener listener = ListenOnLoopback(1);
    EXPECT_FALSE(listener.port.empty());
    listener_ = listener.fd;
    port_ = listener.port;
    thread_ = std::thread([this] { Serve(); });
  }
  ~LoopbackServer() {
    stop_ = true;
    thread_.join();
    close(listener_);
    if (connection_ >= 0) {
      close(connection_);
    }
  }

  const std::string& port() const { return port_; }

  void Send(const Bytes& bytes) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, seconds(5), [this] { return connection_ >= 0; });
    ASSERT_EQ(send(connection_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // A server that did not read begins to.
  void StartReading() {
    paused_ = false;
    reads_ = true;
  }
  // A server that reads stops, and is stopped on return: the read it may
  // have been in is over and recorded.
  void StopReading() {
    reads_ = false;
    for (int i = 0; i < 500 && !paused_; ++i) {
      std::this_thread::sleep_for(milliseconds(10));
    }
  }
  // A server that does not read takes up to `count` bytes now, and no more.
  void Take(size_t count) {
    std::vector<uint8_t> chunk(64 * 1024);
    for (size_t taken = 0; taken < count;) {
      pollfd readable{connection_, POLLIN, 0};
      const ssize_t got =
          poll(&readable, 1, 1000) > 0
              ? recv(connection_, chunk.data(), std::min(chunk.size(), count - taken), 0)
              : 0;
      if (got <= 0) {
        return;
      }
      taken += static_cast<size_t>(got);
      std::lock_guard<std::mutex> lock(mutex_);
      received_.insert(received_.end(), chunk.begin(), chunk.begin() + got);
    }
  }
  void CloseConnection() {
    std::lock_guard<std::mutex> lock(mutex_);
    shutdown(connection_, SHUT_RDWR);
  }
  // Waits until the client has sent `bytes` (anywhere in its stream).
  bool Received(const Bytes& bytes) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, seconds(5), [&] { return Contains(received_, bytes); });
  }
  Bytes received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }

 private:
  void Serve() {
    pollfd waiting{listener_, POLLIN, 0};
    while (!stop_ && poll(&waiting, 1, 20) <= 0) {
    }
    if (stop_) {
      return;
    }
    int fd = accept(listener_, nullptr, nullptr);
    {
      // Known before the greeting goes out, so a client that has read the
      // greeting can always have its connection closed.
      std::lock_guard<std::mutex> lock(mutex_);
      connection_ = fd;
    }
    changed_.notify_all();
    send(fd, greeting_.data(), greeting_.size(), MSG_NOSIGNAL);
    while (!stop_) {
      if (!reads_) {
        paused_ = true;
        std::this_thread::sleep_for(milliseconds(20));
        continue;
      }
      pollfd readable{fd, POLLIN, 0};
      if (poll(&readable, 1, 20) <= 0) {
        continue;
      }
      uint8_t chunk[1024];
      ssize_t got = recv(fd, chunk, sizeof chunk, 0);
      if (got <= 0) {
        break;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      received_.insert(received_.end(), chunk, chunk + got);
      changed_.notify_all();
    }
  }

  Bytes greeting_;
  std::atomic<bool> reads_;
  std::atomic<bool> paused_{false};  // seen not reading since the last StartReading
  int listener_ = -1;
  int connection_ = -1;
  std::string port_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Bytes received_;
};

class Rfc2217SerialTest : public ::testing::Test {
 protected:
  std::unique_ptr<Rfc2217Serial> Connect(LoopbackServer& server,
                                         MonoTime first_state = seconds(2)) {
    std::string error;
    Rfc2217Serial::Timing timing;
    timing.first_state = first_state;
    auto port = Rfc2217Serial::Connect("127.0.0.1", server.port(), &clock_, &error, timing);
    EXPECT_NE(port, nullptr) << error;
    return port;
  }
  // Runs the clock until `done` holds or a generous limit passed. What the
  // server thread does wakes no wait of the client: look again now and then.
  template <typename Condition>
  bool Eventually(Condition done) {
    MonoTime limit = clock_.Now() + seconds(5);
    while (!done()) {
      if (clock_.Now() >= limit) {
        return false;
      }
      clock_.WaitForActivity(std::min(limit, clock_.Now() + milliseconds(10)));
    }
    return true;
  }

  // Runs the client until the server has read all it sent and no more
  // comes, and gives in `*count` the bytes the server has.
  bool AllReadSoFar(LoopbackServer& server, Rfc2217Serial& port, size_t* count) {
    return Eventually([&] { return port.TransmitterEmpty(); }) && Eventually([&] {
             const size_t seen = server.received().size();
             std::this_thread::sleep_for(milliseconds(50));
             *count = server.received().size();
             return *count > 0 && *count == seen;
           });
  }

  // Runs the client until the server has seen `bytes` from it.
  bool ServerGot(LoopbackServer& server, const Bytes& bytes) {
    return Eventually([&] { return Contains(server.received(), bytes); });
  }

  RealClock clock_;
};

TEST_F(Rfc2217SerialTest, NegotiatesAndAsksForCarrierChanges) {
  LoopbackServer server(Concat({Negotiation(telnet::kDo, 44), kCarrierOn}));
  auto port = Connect(server);
  ASSERT_NE(port, nullptr);
  EXPECT_TRUE(port->Carrier());  // the first modem state came during Connect
  const Bytes expected[] = {Negotiation(telnet::kWill, 0),  Negotiation(telnet::kDo, 0),
                            Negotiation(telnet::kWill, 3),  Negotiation(telnet::kDo, 3),
                            Negotiation(telnet::kWill, 44), ComPort(11, {0x88})};
  for (const Bytes& part : expected) {
    EXPECT_TRUE(server.Received(part));
  }

  // Options the client does not use are refused, once.
  server.Send(Concat({Negotiation(telnet::kWill, telnet::kOptionEcho), Negotiation(telnet::kDo, 24),
                      Negotiation(telnet::kWill, 0), Negotiation(telnet::kDo, 3)}));
  EXPECT_TRUE(ServerGot(server, Negotiation(telnet::kDont, telnet::kOptionEcho)));
  EXPECT_TRUE(ServerGot(server, Negotiation(telnet::kWont, 24)));
  Bytes sent = server.received();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), telnet::kWill), 3) << "answered an answer";

  // The options agreed just now (the server's BINARY, the door's SGA),
  // switched off by the server, are confirmed off; asked for again, agreed.
  server.Send(Concat({Negotiation(telnet::kWont, 0), Negotiation(telnet::kDont, 3)}));
  EXPECT_TRUE(
      ServerGot(server, Concat({Negotiation(telnet::kDont, 0), Negotiation(telnet::kWont, 3)})));
  server.Send(Concat({Negotiation(telnet::kWill, 0), Negotiation(telnet::kDo, 3)}));
  EXPECT_TRUE(
      ServerGot(server, Concat({Negotiation(telnet::kDont, 0), Negotiation(telnet::kWont, 3),
                                Negotiation(telnet::kDo, 0), Negotiation(telnet::kWill, 3)})));
}

// The bytes sent are on the line behind the server for their time at the
// device's rate, which the client asks for, reads from the answer and
// follows through its own settings.
TEST_F(Rfc2217SerialTest, DeliveryTakesTheBytesTimeAtTheDevicesRate) {
  LoopbackServer server(Concat({Negotiation(telnet::kDo, 44), kCarrierOn}));
  auto port = Connect(server);
  ASSERT_NE(port, nullptr);
  EXPECT_TRUE(ServerGot(server, ComPort(1, {0, 0, 0, 0})));
  server.Send(ComPort(101, BaudRateValue(1200)));
  ASSERT_TRUE(Eventually([&] { return port->line_rate() == 1200; }));

  const Bytes block(60, 'x');  // half a second at 1200 bit/s
  const MonoTime sent = clock_.Now();
  ASSERT_EQ(port->TransmitBlock(block.data(), block.size()), block.size());
  ASSERT_TRUE(Eventually([&] { return port->TransmitterEmpty(); }));
  for (MonoTime left = port->UntilDelivered(); left > MonoTime(0); left = port->UntilDelivered()) {
    clock_.SleepUntil(clock_.Now() + left);
  }
  EXPECT_GE(clock_.Now() - sent, milliseconds(500));
  EXPECT_LT(clock_.Now() - sent, seconds(2));
  EXPECT_EQ(port->UntilDelivered(), MonoTime(0));

  ASSERT_TRUE(port->SetLine(9600));
  EXPECT_EQ(port->line_rate(), 9600);
}

TEST_F(Rfc2217SerialTest, DataIsEscapedAndCommandsAreStripped) {
  LoopbackServer server(kCarrierOn);
  auto port = Connect(server);
  ASSERT_NE(port, nullptr);
  for (uint8_t byte : {0x00, 0xFF, 0x0D, 0x0A, 0x03}) {
    ASSERT_TRUE(port->Transmit(byte));
  }
  EXPECT_TRUE(server.Received({0x00, 0xFF, 0xFF, 0x0D, 0x0A, 0x03}));
  EXPECT_TRUE(Eventually([&] { return port->TransmitterEmpty(); }));

  // A notice in the middle of the data, split over two sends.
  server.Send({'a', kIac, kIac, 'b', kIac, kSb, 44});
  server.Send({107, 0x08, kIac, kSe, 'c', 0x00});
  Bytes got;
  EXPECT_TRUE(Eventually([&] {
    while (port->Peek() >= 0) got.push_back(static_cast<uint8_t>(port->Receive()));
    return got.size() >= 5;
  }));
  EXPECT_EQ(got, (Bytes{'a', 0xFF, 'b', 'c', 0x00}));
  EXPECT_FALSE(port->Carrier());  // carrier dropped, change bit set
  server.Send(ComPort(107, {0x88}));
  EXPECT_TRUE(Eventually([&] { return port->Carrier(); }));
}

TEST_F(Rfc2217SerialTest, BlockGoesThroughWholeWithItsIacsDoubledAndWaitsForRoom) {
  LoopbackServer server(kCarrierOn);
  auto port = Connect(server);
  ASSERT_NE(port, nullptr);
  // Once the server has read all there was, it stops reading for a while:
  // the block cannot all be taken at once.
  size_t before = 0;
  ASSERT_TRUE(AllReadSoFar(server, *port, &before));
  server.StopReading();
  Bytes block(8 << 20), expected;
  for (size_t i = 0; i < block.size(); ++i) {
    block[i] = static_cast<uint8_t>(i * 7 + i / 4096);
    expected.push_back(block[i]);
    if (block[i] == kIac) {
      expected.push_back(kIac);
    }
  }
  size_t taken = port->TransmitBlock(block.data(), block.size());
  EXPECT_LT(taken, block.size()) << "the connection took 8 MiB at once";
  server.StartReading();
  const MonoTime deadline = clock_.Now() + seconds(30);
  while (taken < block.size() && clock_.Now() < deadline) {
    clock_.WaitForActivity(deadline);
    taken += port->TransmitBlock(block.data() + taken, block.size() - taken);
  }
  while (!port->TransmitterEmpty() && clock_.Now() < deadline) {
    clock_.WaitForActivity(clock_.Now() + milliseconds(10));
  }
  EXPECT_LT(clock_.Now(), deadline) << "a wait for room slept until its deadline";
  for (int i = 0; i < 500 && server.received().size() < before + expected.size(); ++i) {
    std::this_thread::sleep_for(milliseconds(10));
  }
  const Bytes received = server.received();
  ASSERT_EQ(received.size(), before + expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), received.begin() + before))
      << "bytes lost, out of order or not escaped";
}

// A block as a goodbye file in code page 437 sends it: 0xFF (a
// non-breaking space there) among other bytes, twice in a row and last,
// larger than the transmit buffer, so it is taken in several calls.
TEST_F(Rfc2217SerialTest, BlocksWithDataBytes0xFFAreSentWholeAndEscaped) {
  LoopbackServer server(kCarrierOn);
  auto port = Connect(server);
  ASSERT_NE(port, nullptr);
  Bytes block;
  for (int i = 0; i < 10000; ++i) {
    block.push_back(i % 7 == 3 || i % 101 == 100 ? 0xFF : static_cast<uint8_t>('a' + i % 26));
  }
  block.insert(block.end(), {0xFF, 0xFF, 'e', 'n', 'd', 0xFF});
  Bytes expected;
  for (uint8_t byte : block) {
    expected.push_back(byte);
    if (byte == 0xFF) {
      expected.push_back(0xFF);
    }
  }
  size_t taken = 0;
  EXPECT_TRUE(Eventually([&] {
    taken += port->TransmitBlock(block.data() + taken, block.size() - taken);
    return taken == block.size();
  }));
  EXPECT_TRUE(Eventually([&] { return port->TransmitterEmpty(); }));
  ASSERT_TRUE(server.Received(expected));
  const Bytes sent = server.received();
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), sent.end() - expected.size()))
      << "the data is the last thing sent, with nothing between its bytes";
}

// A block read from a file goes from the file, from the offset given and
// behind what waits in the buffer when the connection stalls; one with a
// data byte 0xFF goes escaped.
TEST_F(Rfc2217SerialTest, ABlockFromAFileFollowsWhatWaitsAndKeepsItsIacsDoubled) {
  const std::pair<const char*, uint8_t> kinds[] = {{"plain text", 'x'}, {"with 0xFF", 0xFF}};
  for (const auto& [name, odd] : kinds) {
    SCOPED_TRACE(name);
    LoopbackServer server(kCarrierOn);
    auto port = Connect(server);
    ASSERT_NE(port, nullptr);
    // The negotiation's bytes come first.
    size_t before = 0;
    ASSERT_TRUE(AllReadSoFar(server, *port, &before));
    // The file: a header that is not sent, then 8 MiB of lines.
    const std::string header = "not sent\n";
    Bytes lines;
    while (lines.size() < (8u << 20)) {
      for (char c : std::string("A line of the goodbye file\r\n")) {
        lines.push_back(static_cast<uint8_t>(c));
      }
      lines.push_back(lines.size() % 4093 < 30 ? odd : 'y');
    }
    std::string path = ::testing::TempDir() + "rfc2217_file_XXXXXX";
    const int fd = mkstemp(path.data());
    ASSERT_GE(fd, 0);
    unlink(path.c_str());
    ASSERT_EQ(write(fd, header.data(), header.size()), static_cast<ssize_t>(header.size()));
    ASSERT_EQ(write(fd, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    // The first part fills the stalled connection and the buffer; the rest
    // goes from the file, the first time when the connection has room again
    // and no wait has seen it, then as the server reads.
    server.StopReading();
    size_t taken = port->TransmitBlock(lines.data(), lines.size());
    ASSERT_LT(taken, lines.size()) << "the connection took 8 MiB at once";
    server.Take(1 << 20);
    taken += port->TransmitFileBlock(fd, header.size() + taken, lines.data() + taken,
                                     lines.size() - taken);
    server.StartReading();
    EXPECT_TRUE(Eventually([&] {
      taken += port->TransmitFileBlock(fd, header.size() + taken, lines.data() + taken,
                                       lines.size() - taken);
      return taken == lines.size();
    }));
    EXPECT_TRUE(Eventually([&] { return port->TransmitterEmpty(); }));
    close(fd);
    Bytes expected;
    for (uint8_t byte : lines) {
      expected.push_back(byte);
      if (byte == kIac) {
        expected.push_back(kIac);
      }
    }
    EXPECT_TRUE(Eventually([&] { return server.received().size() >= before + expected.size(); }));
    const Bytes received = server.received();
    ASSERT_EQ(received.size(), before + expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), received.begin() + before))
        << "bytes lost, out of order or not escaped";
  }
}

// More than one read's worth arrives at once: escaped 0xFF and a notice
// across the reads' borders, and then the hang-up. One look takes in all
// of it; everything sent before the hang-up is still delivered.
TEST_F(Rfc2217SerialTest, ABurstAcrossManyReadsArrivesWholeBeforeTheHangUp) {
  LoopbackServer server(kCarrierOn);
  auto port = Connect(server);
  ASSERT_NE(port, nullptr);
  // Doubled IACs and a notice across the ends of the driver's 4 KiB reads.
  Bytes burst, data;
  while (burst.size() < 12000) {
    const size_t at = burst.size();
    if (at == 4095 || at == 8191 || at % 97 == 5) {
      burst.insert(burst.end(), {kIac, kIac});
      data.push_back(0xFF);
    } else if (at == 6142) {
      const Bytes notice = ComPort(107, {0x88});
      burst.insert(burst.end(), notice.begin(), notice.end());
    } else {
      const auto byte = static_cast<uint8_t>(at * 13 % 255);  // never an unescaped IAC
      burst.push_back(byte);
      data.push_back(byte);
    }
  }
  server.Send(burst);
  server.CloseConnection();
  std::this_thread::sleep_for(milliseconds(200));  // all of it at the door's socket
  Bytes got;
  const auto take = [&] {
    while (port->Peek() >= 0) {
      got.push_back(static_cast<uint8_t>(port->Receive()));
    }
  };
  EXPECT_TRUE(Eventually([&] {
    take();
    return !port->connected();
  }));
  take();
  EXPECT_EQ(got.size(), data.size());
  EXPECT_TRUE(got == data);
  EXPECT_EQ(port->modem_state(), 0x88);
}

TEST_F(Rfc2217SerialTest, ControlsGoOutAsComPortCommands) {
  LoopbackServer server(kCarrierOn);
  auto port = Connect(server);
  ASSERT_NE(port, nullptr);
  port->SetDtr(false);
  EXPECT_TRUE(server.Received(ComPort(5, {9})));
  port->SetDtr(true);
  EXPECT_TRUE(server.Received(ComPort(5, {8})));
  EXPECT_TRUE(port->SetLine(9600));
  EXPECT_TRUE(server.Received(Concat(
      {ComPort(1, {0x00, 0x00, 0x25, 0x80}), ComPort(2, {8}), ComPort(3, {1}), ComPort(4, {1})})));
  server.Send({'o', 'l', 'd'});
  EXPECT_TRUE(Eventually([&] { return port->Peek() == 'o'; }));
  port->PurgeInput();
  EXPECT_EQ(port->Peek(), -1);
  EXPECT_TRUE(server.Received(ComPort(12, {1})));
  port->OnPolled(0);  // as a poll cut short by a signal reports: nothing
  server.Send({'n', 'e', 'w'});
  std::this_thread::sleep_for(milliseconds(100));  // at the door's socket, not read yet
  port->PurgeInput();
  EXPECT_EQ(port->Peek(), -1) << "what waits in the connection is purged too";
  port->BeforeBlocking();  // the next wait looks at the socket again
  EXPECT_EQ(port->Peek(), -1) << "nothing of it is left for later";
}

TEST_F(Rfc2217SerialTest, CarrierIsAbsentUntilTheFirstNotice) {
  LoopbackServer server({});
  auto port = Connect(server, milliseconds(50));
  ASSERT_NE(port, nullptr);
  EXPECT_FALSE(port->Carrier());
  EXPECT_EQ(port->modem_state(), std::nullopt);
  server.Send(kCarrierOn);
  EXPECT_TRUE(Eventually([&] { return port->Carrier(); }));
}

TEST_F(Rfc2217SerialTest, ClosedConnectionReadsAsCarrierLost) {
  LoopbackServer server(kCarrierOn);
  auto port = Connect(server);
  ASSERT_NE(port, nullptr);
  ASSERT_TRUE(port->Carrier());
  server.CloseConnection();
  EXPECT_TRUE(Eventually([&] { return !port->connected(); }));
  EXPECT_FALSE(port->Carrier());
  EXPECT_TRUE(port->Transmit('x'));       // discarded, never refused
  EXPECT_TRUE(port->TransmitterEmpty());  // never waited for
  EXPECT_FALSE(port->SetLine(2400));
  EXPECT_EQ(port->PollFd(), -1);  // no more polling of a dead socket
}

TEST_F(Rfc2217SerialTest, ACommandFloodIsReadABoundedAmountAtATime) {
  LoopbackServer server(kCarrierOn);
  auto port = Connect(server);
  ASSERT_NE(port, nullptr);
  Bytes flood;
  for (int i = 0; i < 32 * 1024; ++i) {
    flood.insert(flood.end(), {kIac, telnet::kNop});
  }
  flood.push_back('a');
  server.Send(flood);
  std::this_thread::sleep_for(milliseconds(100));  // all of it on its way
  EXPECT_EQ(port->Peek(), -1) << "the first pass read the whole flood";
  int passes = 1;
  for (;;) {
    clock_.SleepUntil(clock_.Now());  // the door sleeps or waits between looks
    if (port->Peek() >= 0 || passes == 1000) {
      break;
    }
    ++passes;
  }
  EXPECT_EQ(port->Peek(), 'a');
  EXPECT_GE(passes, 4);  // 64 KiB of commands, 16 KiB a pass
}

// A look that found nothing to read is not made again until the door waits
// or sleeps: what came meanwhile is read then, whole.
TEST_F(Rfc2217SerialTest, WhatComesAfterAnEmptyLookIsReadAtTheNextWaitOrSleep) {
  LoopbackServer server(kCarrierOn);
  auto port = Connect(server);
  ASSERT_NE(port, nullptr);
  const std::pair<const char*, std::function<void()>> pauses[] = {
      {"a wait", [&] { clock_.WaitForActivity(clock_.Now() + milliseconds(50)); }},
      {"a sleep", [&] { clock_.SleepUntil(clock_.Now() + milliseconds(1)); }},
  };
  for (const auto& [name, pause] : pauses) {
    SCOPED_TRACE(name);
    ASSERT_EQ(port->Peek(), -1);
    server.Send({'k', kIac, kIac});
    std::this_thread::sleep_for(milliseconds(20));  // in the socket by now
    EXPECT_EQ(port->Peek(), -1) << "looked again before any wait";
    pause();
    EXPECT_EQ(port->Receive(), 'k');
    EXPECT_EQ(port->Receive(), 0xFF);
  }
}

TEST_F(Rfc2217SerialTest, AnswersPilingUpAtAServerThatNeverReadsMeanCarrierLost) {
  LoopbackServer server(kCarrierOn, /*reads=*/false);
  auto port = Connect(server);
  ASSERT_NE(port, nullptr);
  ASSERT_TRUE(port->Carrier());
  Bytes requests;
  for (int i = 0; i < 1024; ++i) {
    Bytes request = Negotiation(telnet::kDo, telnet::kOptionEcho);  // each refused
    requests.insert(requests.end(), request.begin(), request.end());
  }
  // Far more answers than any socket buffers hold.
  for (int i = 0; i < 40000 && port->connected(); ++i) {
    server.Send(requests);
    clock_.WaitForActivity(clock_.Now());
  }
  EXPECT_FALSE(port->connected());
  EXPECT_FALSE(port->Carrier());
  EXPECT_EQ(port->PollFd(), -1);
}

// A slow line behind the server: the count of bytes still to leave, the
// network's unsent ones included, falls as the server takes them.
// Sends to a server that does not read until neither the port's buffer nor
// the network stack takes more.
void FillUntilStuck(Rfc2217Serial& port, RealClock& clock) {
  const Bytes block(64 * 1024, 'n');
  size_t sent = 0;
  for (int stuck = 0; stuck < 20 && sent < 64 * 1024 * 1024;) {
    const size_t taken = port.TransmitBlock(block.data(), block.size());
    sent += taken;
    if (taken < block.size()) {
      ++stuck;
      clock.WaitForActivity(clock.Now() + milliseconds(5));
    }
  }
}

TEST_F(Rfc2217SerialTest, UnsentFallsAsTheServerReads) {
  LoopbackServer server(kCarrierOn, /*reads=*/false);
  auto port = Connect(server);
  ASSERT_NE(port, nullptr);
  EXPECT_TRUE(Eventually([&] { return port->Unsent() == 0; }));
  FillUntilStuck(*port, clock_);
  const size_t full = port->Unsent();
  EXPECT_GT(full, TransmitBuffer::kDefaultCapacity) << "the network's unsent bytes count too";
  server.StartReading();
  EXPECT_TRUE(Eventually([&] { return port->Unsent() < full; }));
  EXPECT_TRUE(Eventually([&] { return port->Unsent() == 0; }));
  EXPECT_TRUE(port->TransmitterEmpty());
}

// Once the buffer has gone into the socket, bytes the network stack still
// holds keep the transmitter from being empty: a drain waits for them.
TEST_F(Rfc2217SerialTest, TheTransmitterIsNotEmptyWhileTheNetworkHoldsUnsentBytes) {
  LoopbackServer server(kCarrierOn, /*reads=*/false);
  auto port = Connect(server);
  ASSERT_NE(port, nullptr);
  FillUntilStuck(*port, clock_);
  const size_t full = port->Unsent();
  ASSERT_GT(full, 16 * TransmitBuffer::kDefaultCapacity);
  server.Take(full / 4);  // room for the buffer, far from all the unsent bytes
  for (int look = 0; look < 10; ++look) {
    EXPECT_FALSE(port->TransmitterEmpty()) << "look " << look;
    clock_.WaitForActivity(clock_.Now() + milliseconds(10));
  }
  EXPECT_GT(port->Unsent(), 0u);
}

// A connection that takes a while (the server's queue is full until it
// accepts an earlier caller), with signals while the door waits for it and
// for the first modem state: the waits go on, and the port opens.
TEST_F(Rfc2217SerialTest, SignalsWhileConnectingAreNoFailure) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const int earlier = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(connect(earlier, reinterpret_cast<sockaddr*>(&address), length), 0);

  InterruptingSignal signal;
  std::atomic<pid_t> door{0};
  std::unique_ptr<Rfc2217Serial> port;
  std::string error;
  std::thread connecting([&] {
    door = InterruptingSignal::ThisThread();
    Rfc2217Serial::Timing timing;
    timing.connect = seconds(10);
    timing.first_state = seconds(10);
    port = Rfc2217Serial::Connect("127.0.0.1", std::to_string(ntohs(address.sin_port)), nullptr,
                                  &error, timing);
  });
  while (door == 0) {
    std::this_thread::yield();
  }
  EXPECT_TRUE(signal.Interrupt(connecting.native_handle(), door, 3));  // in the connect wait
  const int first = accept(listener, nullptr, nullptr);  // room for the door in the queue
  pollfd arriving{listener, POLLIN, 0};
  ASSERT_EQ(poll(&arriving, 1, 5000), 1) << "the door gave up connecting: " << error;
  const int connection = accept(listener, nullptr, nullptr);
  EXPECT_TRUE(signal.Interrupt(connecting.native_handle(), door, 3));  // in the first state's wait
  ASSERT_EQ(send(connection, kCarrierOn.data(), kCarrierOn.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(kCarrierOn.size()));
  connecting.join();
  ASSERT_NE(port, nullptr) << error;
  EXPECT_EQ(port->modem_state(), 0x80);
  port.reset();
  for (int fd : {connection, first, earlier, listener}) {
    close(fd);
  }
}

TEST_F(Rfc2217SerialTest, RefusedConnectionFailsTheOpen) {
  const std::string port = FreeLoopbackPort();

  std::string error;
  EXPECT_EQ(Rfc2217Serial::Connect("127.0.0.1", port, &clock_, &error), nullptr);
  EXPECT_EQ(error, "cannot connect to 127.0.0.1:" + port + ": Connection refused");
}

}  // namespace
}  // namespace tornelle
