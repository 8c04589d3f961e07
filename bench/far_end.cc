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

#include <cerrno>
#include <vector>

namespace tornelle::bench {
namespace {

using Steady = std::chrono::steady_clock;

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

}  // namespace

std::unique_ptr<FarEnd> FarEnd::PseudoTerminal() {
  int fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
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
  if (fd < 0) return nullptr;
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

FarEnd::~FarEnd() {
  if (accepter_.joinable()) accepter_.join();
  CloseConnection();
  if (master_ >= 0) close(master_);
  if (listen_fd_ >= 0) close(listen_fd_);
}

std::string FarEnd::device() const {
  if (!telnet_) return slave_path_;
  return "rfc2217://127.0.0.1:" + std::to_string(port_);
}

void FarEnd::CloseConnection() {
  if (connection_ >= 0) close(connection_);
  connection_ = -1;
  decoder_ = TelnetDecoder();
}

void FarEnd::ExpectConnection() {
  if (!telnet_) return;
  if (accepter_.joinable()) accepter_.join();
  CloseConnection();
  accepter_ = std::thread([this] {
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Carrier is up from the start.
    std::vector<uint8_t> state;
    AppendComPort(rfc2217::kNotifyModemState + rfc2217::kServerOffset,
                  {rfc2217::kModemStateCarrier}, &state);
    WriteAll(fd, state.data(), state.size());
    connection_ = fd;
  });
}

bool FarEnd::Connected() {
  if (!telnet_) return master_ >= 0;
  if (accepter_.joinable()) accepter_.join();
  return connection_ >= 0;
}

int FarEnd::OpenRawSide() {
  if (!telnet_) {
    int fd = open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    termios raw;
    if (tcgetattr(fd, &raw) == 0) {
      cfmakeraw(&raw);
      tcsetattr(fd, TCSANOW, &raw);
    }
    return fd;
  }
  ExpectConnection();
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port_);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  if (!Connected()) {
    close(fd);
    return -1;
  }
  return fd;
}

void FarEnd::Discard() {
  int fd = telnet_ ? connection_ : master_;
  if (fd < 0) return;
  uint8_t chunk[kChunk];
  while (read(fd, chunk, sizeof chunk) > 0) {
  }
}

size_t FarEnd::ReadData(size_t count, std::chrono::milliseconds limit) {
  int fd = telnet_ ? connection_ : master_;
  if (fd < 0) return 0;
  Steady::time_point deadline = Steady::now() + limit;
  std::vector<uint8_t> chunk(kChunk);
  std::vector<uint8_t> data;
  std::vector<TelnetCommand> commands;
  size_t got = 0;
  while (got < count) {
    // Never read past the bytes asked for: the next call counts them.
    ssize_t n =
        read(fd, chunk.data(), telnet_ ? chunk.size() : std::min(chunk.size(), count - got));
    if (n > 0) {
      if (!telnet_) {
        got += static_cast<size_t>(n);
        continue;
      }
      data.clear();
      commands.clear();
      decoder_.Feed(chunk.data(), static_cast<size_t>(n), &data, &commands);
      got += data.size();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A pty master reads EIO while no slave is open: wait for the door.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EIO)) break;
    int left = MillisLeft(deadline);
    if (left == 0) break;
    pollfd readable{fd, POLLIN, 0};
    poll(&readable, 1, std::min(left, 10));
  }
  return got;
}

bool FarEnd::Send(const std::string& bytes) {
  int fd = telnet_ ? connection_ : master_;
  if (fd < 0) return false;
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

FarEndReader::~FarEndReader() {
  if (thread_.joinable()) thread_.join();
}

size_t FarEndReader::Join() {
  if (thread_.joinable()) thread_.join();
  return got_;
}

}  // namespace tornelle::bench
