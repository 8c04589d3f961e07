/*
 * Plays the remote end of the line over a pseudo-terminal master or an accepted loopback TCP
 * connection. Incoming bytes go through ReadMore into pending_, with the Telnet layer stripped on
 * the network kind, and ReadData and Expect consume them from there in order. On the network kind
 * ExpectConnection starts a thread that accepts one client and stores connection_; Connected joins
 * that thread, so it must come before reading or sending. CloseConnection drops the socket
 * together with the decoder and buffer state that belong to it.
 */
#include "bench/far_end.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace tornelle::bench {
namespace {

using Steady = std::chrono::steady_clock;

// A door that has not connected by then never will.
constexpr int kAcceptWaitMs = 30000;

// Rounds up, so 0 means the deadline is reached: 0.3 ms left gives 1, 0.3 ms overdue gives 0.
int MillisLeft(Steady::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Steady::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t wrote = write(fd, data + done, size - done);
    if (wrote > 0) {
      done += static_cast<size_t>(wrote);
    } else if (wrote < 0 && (errno == EAGAIN || errno == EINTR)) {
      // A full buffer on a non-blocking descriptor is waited out in slices of up to 100 ms; poll's
      // result is ignored because the next write tells.
      pollfd writable{fd, POLLOUT, 0};
      poll(&writable, 1, 100);
    } else {
      return false;
    }
  }
  return true;
}

// The far end of a bench run reads at most this much at a time.
constexpr size_t kChunk = 65536;

// What the server tells each client first: carrier is up.
std::vector<uint8_t> CarrierNotice() {
  std::vector<uint8_t> notice;
  AppendComPort(rfc2217::kNotifyModemState + rfc2217::kServerOffset, {rfc2217::kModemStateCarrier},
                &notice);
  return notice;
}

// Reads and drops `count` bytes from a blocking descriptor; false when
// they did not come within a second.
bool Skip(int fd, size_t count) {
  uint8_t byte;
  while (count > 0) {
    pollfd readable{fd, POLLIN, 0};
    if (poll(&readable, 1, 1000) <= 0 || read(fd, &byte, 1) != 1) {
      return false;
    }
    --count;
  }
  return true;
}

}  // namespace

std::unique_ptr<FarEnd> FarEnd::PseudoTerminal() {
  // Non-blocking, because ReadMore checks its deadline between reads and Discard stops at the
  // first read that would wait.
  int fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return nullptr;
  }
  char name[128];
  if (grantpt(fd) != 0 || unlockpt(fd) != 0 || ptsname_r(fd, name, sizeof name) != 0) {
    close(fd);
    return nullptr;
  }
  std::unique_ptr<FarEnd> end(new FarEnd());
  end->master_ = fd;
  end->slave_path_ = name;
  return end;
}

std::unique_ptr<FarEnd> FarEnd::NetworkPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return nullptr;
  }
  // sin_port stays 0, so the kernel picks a free port, and getsockname reads it back for device()
  // and OpenRawSide.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    return nullptr;
  }
  std::unique_ptr<FarEnd> end(new FarEnd());
  end->telnet_ = true;
  end->listen_fd_ = fd;
  end->port_ = ntohs(address.sin_port);
  return end;
}

std::unique_ptr<FarEnd> FarEnd::OfKind(int kind) {
  return kind == 0 ? PseudoTerminal() : NetworkPort();
}

FarEnd::~FarEnd() {
  // The thread uses listen_fd_ and sets connection_, so it must end before either is closed; with
  // no client this can wait out kAcceptWaitMs.
  if (accepter_.joinable()) {
    accepter_.join();
  }
  CloseConnection();
  if (master_ >= 0) {
    close(master_);
  }
  if (listen_fd_ >= 0) {
    close(listen_fd_);
  }
}

std::string FarEnd::device() const {
  if (!telnet_) {
    return slave_path_;
  }
  return "rfc2217://127.0.0.1:" + std::to_string(port_);
}

void FarEnd::CloseConnection() {
  if (connection_ >= 0) {
    close(connection_);
  }
  connection_ = -1;
  // A command cut off by the old connection must not carry over into the next one's bytes.
  decoder_ = TelnetDecoder();
  pending_.clear();
}

void FarEnd::ExpectConnection() {
  if (!telnet_) {
    return;
  }
  // Assigning to a thread that is still joinable would end the program; the join also settles
  // connection_ before it is closed.
  if (accepter_.joinable()) {
    accepter_.join();
  }
  CloseConnection();
  accepter_ = std::thread([this] {
    pollfd waiting{listen_fd_, POLLIN, 0};
    if (poll(&waiting, 1, kAcceptWaitMs) <= 0) {
      return;
    }
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      return;
    }
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Carrier is up from the start.
    std::vector<uint8_t> notice = CarrierNotice();
    WriteAll(fd, notice.data(), notice.size());
    // Set last, so nothing sent through Send can precede the notice; after an early return it
    // stays -1, which Connected reports as failure.
    connection_ = fd;
  });
}

bool FarEnd::Connected() {
  if (!telnet_) {
    return master_ >= 0;
  }
  if (accepter_.joinable()) {
    accepter_.join();
  }
  return connection_ >= 0;
}

int FarEnd::OpenRawSide() {
  if (!telnet_) {
    int fd = open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      return -1;
    }
    termios raw;
    if (tcgetattr(fd, &raw) == 0) {
      // Raw mode turns off output translation and echo, so the bytes written reach the master
      // unchanged.
      cfmakeraw(&raw);
      tcsetattr(fd, TCSANOW, &raw);
    }
    return fd;
  }
  // The socket has been listening since NetworkPort, so connect can succeed from the backlog
  // before accept4 runs; Connected below waits for the accept itself.
  ExpectConnection();
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port_);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) {
      close(fd);
    }
    return -1;
  }
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // A raw writer never reads: the notice left unread would turn its close
  // into a reset that throws away the data not yet read here.
  if (!Connected() || !Skip(fd, CarrierNotice().size())) {
    close(fd);
    return -1;
  }
  return fd;
}

void FarEnd::Discard() {
  pending_.clear();
  int fd = DataFd();
  if (fd < 0) {
    return;
  }
  uint8_t chunk[kChunk];
  while (read(fd, chunk, sizeof chunk) > 0) {
  }
}

bool FarEnd::ReadMore(Steady::time_point deadline) {
  int fd = DataFd();
  if (fd < 0) {
    return false;
  }
  uint8_t chunk[kChunk];
  std::vector<uint8_t> data;
  std::vector<TelnetCommand> commands;
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n > 0) {
      if (!telnet_) {
        pending_.append(reinterpret_cast<const char*>(chunk), static_cast<size_t>(n));
        return true;
      }
      // The commands are decoded only to be dropped. A read that held nothing else still returns
      // true with pending_ unchanged, so callers must loop.
      decoder_.Feed(chunk, static_cast<size_t>(n), &data, &commands);
      pending_.append(data.begin(), data.end());
      return true;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // A pty master reads EIO while no slave is open: wait for the door.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EIO)) {
      return false;
    }
    // Checked only after a read found nothing, so data already waiting is taken even when the
    // limit has passed.
    int left = MillisLeft(deadline);
    if (left == 0) {
      return false;
    }
    if (n < 0 && errno == EIO) {
      usleep(1000);  // poll would not wait: the master hangs up with no slave
      continue;
    }
    pollfd readable{fd, POLLIN, 0};
    poll(&readable, 1, std::min(left, 10));
  }
}

size_t FarEnd::ReadData(size_t count, std::chrono::milliseconds limit) {
  const Steady::time_point deadline = Steady::now() + limit;
  size_t got = 0;
  for (;;) {
    // Buffered bytes go first and any surplus stays for the next call: with 10 pending and a count
    // of 4, 4 are taken, 6 remain and nothing is read.
    size_t taken = std::min(pending_.size(), count - got);
    pending_.erase(0, taken);
    got += taken;
    if (got == count || !ReadMore(deadline)) {
      return got;
    }
  }
}

std::optional<Steady::time_point> FarEnd::Expect(std::string_view text,
                                                 std::chrono::milliseconds limit) {
  const Steady::time_point deadline = Steady::now() + limit;
  for (;;) {
    size_t at = pending_.find(text);
    if (at != std::string::npos) {
      pending_.erase(0, at + text.size());
      return Steady::now();
    }
    // Only a tail shorter than the text can still begin it.
    if (pending_.size() >= text.size()) {
      // With a 5-byte text and 12 bytes pending, 8 are erased and 4 kept, enough to complete a
      // match split across two reads.
      pending_.erase(0, pending_.size() - text.size() + 1);
    }
    if (!ReadMore(deadline)) {
      return std::nullopt;
    }
  }
}

bool FarEnd::Send(const std::string& bytes) {
  int fd = DataFd();
  if (fd < 0) {
    return false;
  }
  std::vector<uint8_t> encoded;
  for (char c : bytes) {
    if (telnet_) {
      AppendTelnetData(static_cast<uint8_t>(c), &encoded);
    } else {
      encoded.push_back(static_cast<uint8_t>(c));
    }
  }
  return WriteAll(fd, encoded.data(), encoded.size());
}

FarEndReader::FarEndReader(FarEnd& far_end, size_t count)
    : thread_([this, &far_end, count] {
        got_ = far_end.ReadData(count, std::chrono::seconds(60));
        finished_ = Steady::now();
      }) {}

// Joins when Join was not called, since destroying a joinable thread would end the program.
FarEndReader::~FarEndReader() {
  if (thread_.joinable()) {
    thread_.join();
  }
}

size_t FarEndReader::Join() {
  if (thread_.joinable()) {
    thread_.join();
  }
  return got_;
}

}  // namespace tornelle::bench
