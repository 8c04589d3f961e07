#include "platform/linux/serial_rfc2217.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tornelle {
namespace {

using telnet::kDo;
using telnet::kDont;
using telnet::kWill;
using telnet::kWont;

// The most one read pass takes from the socket: a server that floods the
// door with Telnet commands (which fill no receive buffer) must not keep it
// reading while its time-outs pass.
constexpr size_t kMostReadPerPass = 16 * 1024;
// Commands that wait to be sent beyond this mean a server that keeps asking
// but has stopped reading the answers: the connection is dead.
constexpr size_t kMostUnsent = 64 * 1024;
// One read takes at most this much; a read that comes back shorter has
// emptied the socket.
constexpr size_t kReadChunk = 4096;
// How often a wait for the server's acknowledgement looks again.
constexpr MonoTime kAcknowledgementLook = std::chrono::milliseconds(5);
// A relay reads what its network stack acknowledged and writes it to its
// device a moment later; the DTR change after it must not overtake it.
constexpr MonoTime kRelayHandOver = std::chrono::milliseconds(50);

MonoTime Now() { return RealClock().Now(); }

int MillisLeft(MonoTime deadline, RealClock& clock) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock.Now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// One non-blocking connect with a time limit; returns the socket or -1
// with errno set.
int ConnectOne(const addrinfo& address, MonoTime limit) {
  int fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                  address.ai_protocol);
  if (fd < 0) {
    return -1;
  }
  if (connect(fd, address.ai_addr, address.ai_addrlen) == 0) {
    return fd;
  }
  if (errno != EINPROGRESS) {
    int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  RealClock clock;
  MonoTime deadline = clock.Now() + limit;
  pollfd writable{fd, POLLOUT, 0};
  int ready;
  do {
    ready = poll(&writable, 1, MillisLeft(deadline, clock));
  } while (ready < 0 && errno == EINTR);
  int failure = ETIMEDOUT;
  if (ready > 0) {
    socklen_t length = sizeof failure;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length) != 0) {
      failure = errno;
    }
  }
  if (failure == 0) {
    return fd;
  }
  close(fd);
  errno = failure;
  return -1;
}

// Options this client is willing to use on its side and to have the
// server use on its side.
bool WeWill(uint8_t option) {
  return option == telnet::kOptionBinary || option == telnet::kOptionSuppressGoAhead ||
         option == telnet::kOptionComPort;
}
bool TheyMay(uint8_t option) {
  return option == telnet::kOptionBinary || option == telnet::kOptionSuppressGoAhead;
}

}  // namespace

Rfc2217Serial::Rfc2217Serial(int fd) : fd_(fd) {}

std::unique_ptr<Rfc2217Serial> Rfc2217Serial::Connect(const std::string& host,
                                                      const std::string& port, RealClock* clock,
                                                      std::string* error, Timing timing) {
  std::string where = "cannot connect to " + host + ":" + port + ": ";
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* addresses = nullptr;
  int lookup = getaddrinfo(host.c_str(), port.c_str(), &hints, &addresses);
  if (lookup != 0) {
    *error = where + gai_strerror(lookup);
    return nullptr;
  }
  int fd = -1;
  int failure = ECONNREFUSED;
  for (addrinfo* address = addresses; address != nullptr && fd < 0; address = address->ai_next) {
    fd = ConnectOne(*address, timing.connect);
    if (fd < 0) {
      failure = errno;
    }
  }
  freeaddrinfo(addresses);
  if (fd < 0) {
    *error = where + std::strerror(failure);
    return nullptr;
  }
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // keystrokes go out at once
  std::unique_ptr<Rfc2217Serial> port_driver(new Rfc2217Serial(fd));
  port_driver->StartNegotiation();
  port_driver->WaitForFirstState(timing.first_state);
  port_driver->registration_ = std::make_unique<PollRegistration>(clock, port_driver.get());
  return port_driver;
}

Rfc2217Serial::~Rfc2217Serial() {
  registration_.reset();
  Flush();
  close(fd_);
}

void Rfc2217Serial::StartNegotiation() {
  std::vector<uint8_t> request;
  for (uint8_t option : {telnet::kOptionBinary, telnet::kOptionSuppressGoAhead}) {
    AppendNegotiation(kWill, option, &request);
    AppendNegotiation(kDo, option, &request);
    local_[option].requested = true;
    remote_[option].requested = true;
  }
  AppendNegotiation(kWill, telnet::kOptionComPort, &request);
  local_[telnet::kOptionComPort].requested = true;
  SendControl(request);
  // Sent at once and again when the server agrees to the option: servers
  // differ in whether they take it before.
  SendComPort(rfc2217::kSetModemStateMask,
              {rfc2217::kModemStateCarrier | rfc2217::kModemStateCarrierChange});
}

void Rfc2217Serial::WaitForFirstState(MonoTime wait) {
  RealClock clock;
  MonoTime deadline = clock.Now() + wait;
  while (connected_ && !modem_state_) {
    int left = MillisLeft(deadline, clock);
    if (left == 0) {
      break;
    }
    pollfd readable{fd_, POLLIN, 0};
    if (poll(&readable, 1, left) > 0) {
      ReadMore();
    }
  }
}

bool Rfc2217Serial::SetLine(int bits_per_second) {
  if (!connected_ || bits_per_second < 0) {
    return false;
  }
  if (bits_per_second > 0) {
    SendComPort(rfc2217::kSetBaudRate, BaudRateValue(static_cast<uint32_t>(bits_per_second)));
    line_.SetRate(bits_per_second);
  }
  SendComPort(rfc2217::kSetDataSize, {8});
  SendComPort(rfc2217::kSetParity, {rfc2217::kParityNone});
  SendComPort(rfc2217::kSetStopSize, {rfc2217::kStopSizeOne});
  return connected_;
}

void Rfc2217Serial::SetDtr(bool on) {
  SendComPort(rfc2217::kSetControl, {on ? rfc2217::kControlDtrOn : rfc2217::kControlDtrOff});
}

void Rfc2217Serial::PurgeInput() {
  // Take in what the connection holds now, so its commands are seen, then
  // drop every data byte and have the server drop its own. Always a real
  // read: a poll cut short by a signal may have found nothing.
  ReadMore();
  in_.Clear();
  SendComPort(rfc2217::kPurgeData, {rfc2217::kPurgeReceiveBuffer});
}

bool Rfc2217Serial::Carrier() {
  // What came since the last wait is read first: a loop may look at
  // carrier between pauses that poll nothing.
  ReadIfAny();
  return connected_ && modem_state_ && (*modem_state_ & rfc2217::kModemStateCarrier) != 0;
}

bool Rfc2217Serial::TransmitterEmpty() {
  if (!connected_) {
    return true;  // nothing can leave any more; do not wait for it
  }
  Flush();
  if (!out_.empty()) {
    return false;
  }
  // Bytes the network stack has not sent yet. Bytes sent but not yet
  // acknowledged do not count: the server may hold back its acknowledgement
  // for tens of milliseconds, and no poll wakes the door when it comes.
  int unsent = 0;
  if (ioctl(fd_, SIOCOUTQNSD, &unsent) != 0) {
    return true;
  }
  return unsent == 0;
}

MonoTime Rfc2217Serial::UntilDelivered() {
  if (!connected_) {
    return MonoTime(0);  // nothing can arrive any more; do not wait for it
  }
  Flush();
  // Sent or not, what the server has not acknowledged has not even set out
  // on its line.
  int unacknowledged = 0;
  if (ioctl(fd_, SIOCOUTQ, &unacknowledged) != 0 || unacknowledged < 0) {
    unacknowledged = 0;
  }
  const size_t on_the_way = out_.size() + static_cast<size_t>(unacknowledged);
  const MonoTime now = Now();
  if (on_the_way > 0) {
    line_.NotYetSent(on_the_way, now);
    return kAcknowledgementLook;
  }
  return std::max(MonoTime(0), line_.free_at() + kRelayHandOver - now);
}

size_t Rfc2217Serial::Unsent() {
  int unsent = 0;
  if (!connected_ || ioctl(fd_, SIOCOUTQNSD, &unsent) != 0 || unsent < 0) {
    unsent = 0;
  }
  return out_.size() + static_cast<size_t>(unsent);
}

bool Rfc2217Serial::Transmit(uint8_t byte) {
  if (!connected_) {
    return true;  // discarded: the connection is gone
  }
  Flush();
  std::vector<uint8_t> encoded;
  AppendTelnetData(byte, &encoded);
  if (!out_.Put(encoded.data(), encoded.size())) {
    out_.NoteRefused();
    return false;
  }
  line_.Send(1, Now());
  Flush();
  return true;
}

size_t Rfc2217Serial::TransmitBlock(const uint8_t* data, size_t size) {
  if (!connected_) {
    return size;  // discarded: the connection is gone
  }
  static constexpr uint8_t kDoubledIac[2] = {telnet::kIac, telnet::kIac};
  const auto send_pieces = [this](const iovec* pieces, int count) {
    msghdr message{};
    message.msg_iov = const_cast<iovec*>(pieces);
    message.msg_iovlen = static_cast<size_t>(count);
    return sendmsg(fd_, &message, MSG_NOSIGNAL);
  };
  size_t taken = 0;
  while (taken < size) {
    if (data[taken] == telnet::kIac) {
      if (out_.room() < 2) {
        Flush();
      }
      if (!out_.Put(kDoubledIac, 2)) {
        break;
      }
      ++taken;
      continue;
    }
    // The bytes up to the next IAC go as they are.
    const void* iac = std::memchr(data + taken, telnet::kIac, size - taken);
    const size_t run = iac ? static_cast<const uint8_t*>(iac) - (data + taken) : size - taken;
    bool failed = false;
    const size_t put = out_.PutThrough(data + taken, run, send_pieces, &failed);
    if (failed) {
      Closed();
      return size;  // discarded: the connection is gone
    }
    taken += put;
    if (put < run) {
      break;
    }
  }
  if (taken < size) {
    out_.NoteRefused();
  }
  if (taken > 0) {
    line_.Send(taken, Now());
  }
  return taken;
}

size_t Rfc2217Serial::TransmitFileBlock(int fd, uint64_t offset, const uint8_t* data,
                                        size_t size) {
  if (connected_ && !out_.empty() && !out_.device_full()) {
    Flush();  // what waits goes first
  }
  if (!connected_ || fd < 0 || !out_.empty() || out_.device_full() ||
      std::memchr(data, telnet::kIac, size) != nullptr) {
    return TransmitBlock(data, size);
  }
  auto from = static_cast<off_t>(offset);
  size_t sent = 0;
  while (sent < size) {
    const ssize_t wrote = sendfile(fd_, fd, &from, size - sent);
    if (wrote < 0 && errno == EINTR) {
      continue;
    }
    if (wrote <= 0) {
      break;  // full, or an error that the write of the rest meets again
    }
    sent += static_cast<size_t>(wrote);
  }
  if (sent > 0) {
    line_.Send(sent, Now());
  }
  return sent == size ? size : sent + TransmitBlock(data + sent, size - sent);
}

int Rfc2217Serial::Peek() {
  if (in_.empty()) {
    ReadIfAny();
  }
  return in_.Peek();
}

int Rfc2217Serial::Receive() {
  if (in_.empty()) {
    ReadIfAny();
  }
  return in_.Take();
}

int Rfc2217Serial::PollFd() const { return connected_ ? fd_ : -1; }

short Rfc2217Serial::PollEvents() const {
  short events = in_.full() ? 0 : POLLIN;
  if (out_.WantsRoom()) {
    events |= POLLOUT;
  }
  return events;
}

void Rfc2217Serial::BeforeBlocking() {
  found_empty_ = false;  // bytes may come while the door waits or sleeps
  if (!out_.device_full()) {
    Flush();
  }
}

void Rfc2217Serial::OnPolled(short revents) {
  if (!connected_) {
    return;
  }
  const bool writer_returns = (revents & POLLOUT) != 0 && out_.RoomReported();
  if (revents & (POLLIN | POLLHUP | POLLERR)) {
    ReadMore();
  } else if (!in_.full()) {
    found_empty_ = true;  // the poll asked for input and found none
  }
  if (!writer_returns) {
    Flush();
  }
}

void Rfc2217Serial::ReadIfAny() {
  if (!found_empty_) {
    ReadMore();
  }
}

void Rfc2217Serial::ReadMore() {
  found_empty_ = false;
  uint8_t chunk[kReadChunk];
  for (size_t taken = 0; connected_ && !in_.full() && taken < kMostReadPerPass;) {
    ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      found_empty_ = true;
      return;
    }
    if (got <= 0) {
      Closed();
      return;
    }
    taken += static_cast<size_t>(got);
    received_data_.clear();
    received_commands_.clear();
    decoder_.Feed(chunk, static_cast<size_t>(got), &received_data_, &received_commands_);
    in_.Append(received_data_.data(), received_data_.size());
    for (const TelnetCommand& command : received_commands_) {
      Handle(command);
    }
    if (!received_commands_.empty()) {
      FlushControl();  // the answers to a whole read in one write
    }
    if (static_cast<size_t>(got) < sizeof chunk) {
      found_empty_ = true;  // a short read took everything there was
      return;
    }
  }
}

void Rfc2217Serial::Handle(const TelnetCommand& command) {
  if (command.kind == TelnetCommand::Kind::kNegotiation) {
    HandleNegotiation(command.verb, command.option);
  } else if (std::optional<uint8_t> state = NotifiedModemState(command)) {
    modem_state_ = *state;
  } else if (std::optional<uint32_t> rate = AnsweredBaudRate(command)) {
    line_.SetRate(static_cast<int>(std::min<uint32_t>(*rate, 1u << 30)));
  }
  // Every other answer (the acknowledgements of our settings, line state
  // notices) is not needed.
}

void Rfc2217Serial::HandleNegotiation(uint8_t verb, uint8_t option) {
  bool about_us = verb == kDo || verb == kDont;
  bool asked_yes = verb == kDo || verb == kWill;
  bool supported = about_us ? WeWill(option) : TheyMay(option);
  OptionSide& side = about_us ? local_[option] : remote_[option];
  uint8_t accept = about_us ? kWill : kDo;
  uint8_t refuse = about_us ? kWont : kDont;
  // Answer a request that changes the option's state, never one that
  // confirms it, so two peers do not answer each other's answers for ever.
  std::vector<uint8_t> reply;
  if ((asked_yes && !supported) || (!asked_yes && side.enabled)) {
    AppendNegotiation(refuse, option, &reply);
  } else if (asked_yes && !side.enabled && !side.requested) {
    AppendNegotiation(accept, option, &reply);
  }
  bool agreed = asked_yes && supported;
  bool newly_agreed = agreed && !side.enabled;
  side.enabled = agreed;
  side.requested = false;
  QueueControl(reply);
  if (about_us && newly_agreed && option == telnet::kOptionComPort) {
    SendComPort(rfc2217::kSetModemStateMask,
                {rfc2217::kModemStateCarrier | rfc2217::kModemStateCarrierChange});
    SendComPort(rfc2217::kSetBaudRate, BaudRateValue(0));  // asks for the device's rate
  }
}

void Rfc2217Serial::QueueControl(const std::vector<uint8_t>& bytes) {
  if (connected_ && !bytes.empty()) {
    out_.PutControl(bytes.data(), bytes.size());
  }
}

void Rfc2217Serial::SendControl(const std::vector<uint8_t>& bytes) {
  QueueControl(bytes);
  FlushControl();
}

void Rfc2217Serial::FlushControl() {
  Flush();
  if (connected_ && out_.size() > kMostUnsent) {
    shutdown(fd_, SHUT_RDWR);
    Closed();
  }
}

void Rfc2217Serial::SendComPort(uint8_t subcommand, const std::vector<uint8_t>& value) {
  std::vector<uint8_t> bytes;
  AppendComPort(subcommand, value, &bytes);
  SendControl(bytes);
}

void Rfc2217Serial::Flush() {
  if (!connected_ || out_.empty()) {
    return;
  }
  bool ok = out_.Flush(
      [this](const uint8_t* data, size_t size) { return send(fd_, data, size, MSG_NOSIGNAL); });
  if (!ok) {
    Closed();
  }
}

void Rfc2217Serial::Closed() {
  connected_ = false;
  out_.Clear();
}

}  // namespace tornelle
