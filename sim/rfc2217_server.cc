/*
 * Runs a single-threaded poll loop between one TCP client and the modem model. Bytes read from the
 * client go through a Telnet state machine that sorts them into modem data, option negotiation and
 * COM-PORT-OPTION commands; answers, modem output and carrier changes are appended to out_, which
 * WriteClient drains as far as the socket accepts. Listen must succeed before Serve is called, and
 * Accept resets the negotiation state for a new connection. The modem calls back into SendData and
 * SendModemState, which drop what they are given while no client is connected.
 */
#include "sim/rfc2217_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tornelle::sim {
namespace {

// Telnet.
constexpr uint8_t kIac = 255;
constexpr uint8_t kDont = 254;
constexpr uint8_t kDo = 253;
constexpr uint8_t kWont = 252;
constexpr uint8_t kWill = 251;
constexpr uint8_t kSb = 250;
constexpr uint8_t kSe = 240;
constexpr uint8_t kBinary = 0;
constexpr uint8_t kSga = 3;
constexpr uint8_t kComPort = 44;

// COM-PORT-OPTION commands from the client; the server answers each + 100.
constexpr uint8_t kSignature = 0;
constexpr uint8_t kSetBaudRate = 1;
constexpr uint8_t kSetDataSize = 2;
constexpr uint8_t kSetParity = 3;
constexpr uint8_t kSetStopSize = 4;
constexpr uint8_t kSetControl = 5;
constexpr uint8_t kNotifyModemState = 7;
constexpr uint8_t kSetLineStateMask = 10;
constexpr uint8_t kSetModemStateMask = 11;
constexpr uint8_t kPurgeData = 12;
constexpr uint8_t kServerOffset = 100;

// Modem state bits are combined, then cut down by the client's mask: carrier on with a change is
// 0x30 | 0x80 | 0x08 = 0xb8, and a mask of 0x88 leaves 0x88.
constexpr uint8_t kCarrierDetect = 0x80;
constexpr uint8_t kCarrierDelta = 0x08;
constexpr uint8_t kDsrCts = 0x30;  // the modem is ready and clear to send

bool Supported(uint8_t option) { return option == kBinary || option == kSga || option == kComPort; }

std::string Byte(uint8_t b) { return std::string(1, static_cast<char>(b)); }

bool SetNonBlocking(int fd) { return fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) == 0; }

}  // namespace

Rfc2217Server::Rfc2217Server(Modem& modem, EventLog* log)
    : modem_(modem), log_(log), origin_(std::chrono::steady_clock::now()) {
  if (pipe(stop_pipe_) == 0) {
    SetNonBlocking(stop_pipe_[0]);
    SetNonBlocking(stop_pipe_[1]);
  }
  // Both callbacks hold this object's address. The carrier callback ignores its argument and
  // SendModemState asks the modem again, so carrier() must already give the new value when the
  // callback runs.
  modem_.SetOutput({[this](std::string_view bytes) { SendData(bytes); },
                    [this](bool) { SendModemState(true); }});
}

Rfc2217Server::~Rfc2217Server() {
  for (int fd : {listen_fd_, client_fd_, stop_pipe_[0], stop_pipe_[1]}) {
    if (fd >= 0) {
      close(fd);
    }
  }
}

MonoTime Rfc2217Server::Now() const {
  return std::chrono::duration_cast<MonoTime>(std::chrono::steady_clock::now() - origin_);
}

void Rfc2217Server::Log(MonoTime now, std::string_view kind, std::string_view detail) {
  if (log_ != nullptr) {
    log_->Add(now, kind, detail);
  }
}

bool Rfc2217Server::Listen(uint16_t port, std::string* error) {
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) {
    *error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  int one = 1;
  // Lets a restarted server bind the same port while old connections still linger in TIME_WAIT.
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listen_fd_, 4) != 0) {
    *error = "127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
    return false;
  }
  // With port 0 the kernel picks the number, so the real one is read back from the socket.
  socklen_t len = sizeof addr;
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // A connection can vanish between poll and accept; on a blocking socket that accept would then
  // stall the whole loop.
  SetNonBlocking(listen_fd_);
  return true;
}

void Rfc2217Server::WatchFd(int fd, std::function<bool(MonoTime)> ready) {
  watches_.push_back({fd, std::move(ready)});
}

void Rfc2217Server::Stop() {
  // The byte is never read back, so the pipe stays readable: a Stop that comes before Serve, or
  // while it is busy, is still seen at its next poll. write is async-signal-safe, which allows the
  // call from a signal handler.
  if (stop_pipe_[1] >= 0) {
    ssize_t ignored = write(stop_pipe_[1], "x", 1);
    (void)ignored;
  }
}

bool Rfc2217Server::Serve(std::string* error) {
  modem_.Start(Now());
  while (true) {
    MonoTime now = Now();
    modem_.Advance(now);
    MonoTime next = modem_.NextEventTime();
    // Wake at least once a second; the model needs nothing finer.
    int64_t wait_ms = 1000;
    // The count is cut to whole milliseconds and 1 is added so poll does not wake just short of
    // the event and spin: 2.4 ms away gives 3. An event already due gives 0, so poll only checks
    // the descriptors.
    if (next != MonoTime::max()) {
      wait_ms = std::clamp<int64_t>((next - now).count() / 1000000 + 1, 0, 1000);
      if (next <= now) {
        wait_ms = 0;
      }
    }
    // The slots are fixed: 0 is the stop pipe, 1 the client or else the listener, 2 the listener
    // while a client is connected, and 3 + i is watches_[i]. poll skips a descriptor of -1, so an
    // unused slot keeps its place. POLLOUT is asked for only while out_ holds bytes; an idle
    // socket is nearly always writable and would wake the loop at once.
    std::vector<pollfd> fds;
    fds.push_back({stop_pipe_[0], POLLIN, 0});
    fds.push_back({client_fd_ >= 0 ? client_fd_ : listen_fd_,
                   static_cast<short>(POLLIN | (client_fd_ >= 0 && !out_.empty() ? POLLOUT : 0)),
                   0});
    fds.push_back({client_fd_ >= 0 ? listen_fd_ : -1, POLLIN, 0});
    for (const Watch& w : watches_) {
      fds.push_back({w.fd, POLLIN, 0});
    }
    if (poll(fds.data(), fds.size(), static_cast<int>(wait_ms)) < 0) {
      if (errno == EINTR) {
        continue;
      }
      *error = std::string("poll: ") + std::strerror(errno);
      return false;
    }
    now = Now();
    if (fds[0].revents != 0) {
      return true;
    }
    if (client_fd_ < 0 && (fds[1].revents & POLLIN)) {
      Accept(now);
    } else if (client_fd_ >= 0) {
      bool open = true;
      // poll reports POLLHUP and POLLERR without being asked; the read then turns them into end of
      // file or an error.
      if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
        open = ReadClient(now);
      }
      if (open && (fds[1].revents & POLLOUT)) {
        open = WriteClient();
      }
      if (!open) {
        CloseClient(now);
        if (exit_when_client_leaves_) {
          return true;
        }
      }
    }
    if (fds[2].revents & POLLIN) {
      // One client at a time: turn the others away.
      int extra = accept(listen_fd_, nullptr, nullptr);
      if (extra >= 0) {
        close(extra);
      }
    }
    for (size_t i = 0; i < watches_.size(); ++i) {
      if (fds[3 + i].revents != 0 && !watches_[i].ready(now)) {
        // The entry is disabled, not erased, because erasing it would shift later watches away
        // from their slots in fds.
        watches_[i].fd = -1;
      }
    }
  }
}

void Rfc2217Server::Accept(MonoTime now) {
  int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) {
    return;
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // Set before the offers below, since SendCommand queues nothing while client_fd_ is negative.
  client_fd_ = fd;
  rx_ = Rx::kData;
  sub_.clear();
  out_.clear();
  com_port_ = false;
  for (bool* table : {we_, they_, asked_will_, asked_do_}) {
    std::fill(table, table + 256, false);
  }
  modemstate_mask_ = 0xff;
  Log(now, "CLIENT", "connected");
  // Opening a port raises DTR and RTS, as opening a tty does.
  dtr_ = true;
  rts_ = true;
  modem_.SetDtr(true, now);
  for (uint8_t option : {kBinary, kSga}) {
    SendCommand(kWill, option);
    // Marks the offer as pending, so the client's agreement is taken as an answer and not answered
    // again; otherwise both sides could keep replying to each other.
    asked_will_[option] = true;
    SendCommand(kDo, option);
    asked_do_[option] = true;
  }
  SendCommand(kDo, kComPort);
  asked_do_[kComPort] = true;
  WriteClient();
}

void Rfc2217Server::CloseClient(MonoTime now) {
  close(client_fd_);
  // Cleared before DTR is dropped, so a carrier change or output caused by the hang-up finds no
  // client and is not sent to a closed descriptor.
  client_fd_ = -1;
  out_.clear();
  Log(now, "CLIENT", "closed");
  // The door has let go of the port: for the modem that is DTR dropped.
  modem_.SetDtr(false, now);
}

bool Rfc2217Server::ReadClient(MonoTime now) {
  uint8_t buffer[4096];
  ssize_t n = read(client_fd_, buffer, sizeof buffer);
  if (n == 0) {
    return false;
  }
  if (n < 0) {
    return errno == EAGAIN || errno == EINTR;
  }
  Received(buffer, static_cast<size_t>(n), now);
  return WriteClient();
}

bool Rfc2217Server::WriteClient() {
  while (!out_.empty() && client_fd_ >= 0) {
    // MSG_NOSIGNAL turns a write to a departed client into an error return instead of a SIGPIPE
    // that would end the process.
    ssize_t n = send(client_fd_, out_.data(), out_.size(), MSG_NOSIGNAL);
    if (n < 0) {
      // A full socket is not a failure: the rest stays in out_ and Serve waits for POLLOUT.
      return errno == EAGAIN || errno == EINTR;
    }
    out_.erase(0, static_cast<size_t>(n));
  }
  return true;
}

// rx_, verb_ and sub_ outlive the call, so a sequence may be split between reads: a 255 ending one
// read and a 255 starting the next make one data byte of 255. Plain data is gathered and passed on
// in runs.
void Rfc2217Server::Received(const uint8_t* data, size_t size, MonoTime now) {
  std::string bytes;
  auto flush = [&] {
    if (!bytes.empty()) {
      modem_.OnDteData(bytes, now);
    }
    bytes.clear();
  };
  for (size_t i = 0; i < size; ++i) {
    uint8_t b = data[i];
    switch (rx_) {
      case Rx::kData:
        if (b == kIac) {
          rx_ = Rx::kIac;
        } else {
          bytes.push_back(static_cast<char>(b));
        }
        break;
      case Rx::kIac:
        if (b == kIac) {
          bytes.push_back(static_cast<char>(b));
          rx_ = Rx::kData;
        } else if (b >= kWill && b <= kDont) {
          verb_ = b;
          rx_ = Rx::kVerb;
        } else if (b == kSb) {
          sub_.clear();
          rx_ = Rx::kSub;
        } else {
          rx_ = Rx::kData;  // NOP, GA and the like
        }
        break;
      case Rx::kVerb:
        // Data ahead of a command must reach the modem first; the same holds before a
        // subnegotiation, where a DTR drop could otherwise overtake the text sent before it.
        flush();
        OnOption(verb_, b);
        rx_ = Rx::kData;
        break;
      case Rx::kSub:
        if (b == kIac) {
          rx_ = Rx::kSubIac;
        } else {
          sub_.push_back(static_cast<char>(b));
        }
        break;
      case Rx::kSubIac:
        if (b == kIac) {
          sub_.push_back(static_cast<char>(b));
          rx_ = Rx::kSub;
        } else {
          flush();
          // After IAC only SE completes the block. Any other byte abandons it, and parsing goes
          // back to data.
          if (b == kSe) {
            OnSubnegotiation(now);
          }
          rx_ = Rx::kData;
        }
        break;
    }
  }
  flush();
}

// Answers only a change of state or a refusal. If SGA was offered and the client sends DONT,
// nothing is sent but the pending mark is cleared; a later DO is then a fresh request and gets
// WILL.
void Rfc2217Server::OnOption(uint8_t verb, uint8_t option) {
  switch (verb) {
    case kDo:
      if (!Supported(option)) {
        SendCommand(kWont, option);
      } else if (!we_[option]) {
        we_[option] = true;
        if (!asked_will_[option]) {
          SendCommand(kWill, option);
        }
      }
      asked_will_[option] = false;  // answered: a later DO is a new request
      break;
    case kDont:
      if (we_[option]) {
        SendCommand(kWont, option);
      }
      we_[option] = false;
      asked_will_[option] = false;
      break;
    case kWill:
      if (!Supported(option)) {
        SendCommand(kDont, option);
      } else if (!they_[option]) {
        they_[option] = true;
        if (!asked_do_[option]) {
          SendCommand(kDo, option);
        }
      }
      asked_do_[option] = false;
      break;
    case kWont:
      if (they_[option]) {
        SendCommand(kDont, option);
      }
      they_[option] = false;
      asked_do_[option] = false;
      break;
  }
  // Agreement from either direction will do, and com_port_ makes the first notification go out
  // once per connection. It is queued after the option reply above.
  if (option == kComPort && (they_[kComPort] || we_[kComPort]) && !com_port_) {
    ComPortAgreed();
  }
}

void Rfc2217Server::ComPortAgreed() {
  com_port_ = true;
  // Clients learn the carrier at once, as from ser2net and device servers.
  SendModemState(true);
}

void Rfc2217Server::OnSubnegotiation(MonoTime now) {
  // sub_ starts with the option and the command: 44, 1, 0, 0, 0x25, 0x80 becomes command 1 with a
  // four-byte value.
  if (sub_.size() < 2 || static_cast<uint8_t>(sub_[0]) != kComPort) {
    return;
  }
  OnComPortCommand(static_cast<uint8_t>(sub_[1]), sub_.substr(2), now);
}

void Rfc2217Server::OnComPortCommand(uint8_t command, const std::string& value, MonoTime now) {
  // A missing value reads as 0, which for the settings below means a query.
  auto byte_value = [&]() -> uint8_t { return value.empty() ? 0 : value[0]; };
  switch (command) {
    case kSignature:
      SendComPort(command, "tornelle-sim");
      return;
    case kSetBaudRate: {
      if (value.size() < 4) {
        return;
      }
      uint32_t baud = 0;
      for (int i = 0; i < 4; ++i) {
        // Most significant byte first: 0, 0, 0x25, 0x80 gives 37 * 256 + 128 = 9600. A rate of 0
        // changes nothing, and the reply carries the stored rate either way.
        baud = baud << 8 | static_cast<uint8_t>(value[i]);
      }
      if (baud != 0) {
        settings_.baud = baud;
        modem_.SetLine(static_cast<int>(baud), now);
      }
      std::string reply;
      for (int shift = 24; shift >= 0; shift -= 8) {
        reply.push_back(settings_.baud >> shift);
      }
      SendComPort(command, reply);
      return;
    }
    case kSetDataSize:
    case kSetParity:
    case kSetStopSize: {
      uint8_t* slot = command == kSetDataSize ? &settings_.datasize
                      : command == kSetParity ? &settings_.parity
                                              : &settings_.stopsize;
      const char* name = command == kSetDataSize ? "datasize"
                         : command == kSetParity ? "parity"
                                                 : "stopsize";
      if (byte_value() != 0) {
        *slot = byte_value();
        Log(now, "SETTING", std::string(name) + " " + std::to_string(*slot));
      }
      SendComPort(command, Byte(*slot));
      return;
    }
    case kSetControl: {
      uint8_t c = byte_value();
      // Requests that set something are echoed; queries replace the reply with the code that would
      // set the current state, so 7 is answered by 8 with DTR on and 9 with it off.
      uint8_t reply = c;
      if (c == 0) {
        reply = settings_.flow;
      }
      if (c >= 1 && c <= 3) {
        settings_.flow = c;
        Log(now, "SETTING", "flow " + std::to_string(c));
      }
      if (c == 4) {
        reply = 6;  // BREAK state: off
      }
      if (c == 7) {
        reply = dtr_ ? 8 : 9;
      }
      if (c == 10) {
        reply = rts_ ? 11 : 12;
      }
      if (c == 8 || c == 9) {
        dtr_ = c == 8;
        modem_.SetDtr(dtr_, now);
      }
      if (c == 11 || c == 12) {
        // RTS is only remembered for later queries; the modem is not told.
        rts_ = c == 11;
      }
      SendComPort(command, Byte(reply));
      return;
    }
    case kNotifyModemState:
      SendModemState(false);  // a client asking for the state
      return;
    case kSetLineStateMask:
      linestate_mask_ = byte_value();
      SendComPort(command, Byte(linestate_mask_));
      return;
    case kSetModemStateMask:
      modemstate_mask_ = byte_value();
      SendComPort(command, Byte(modemstate_mask_));
      return;
    case kPurgeData:
      Log(now, "PURGE", std::to_string(byte_value()));
      SendComPort(command, Byte(byte_value()));
      return;
    default:
      return;  // break, flow suspend and resume need no answer
  }
}

void Rfc2217Server::SendModemState(bool with_delta) {
  if (client_fd_ < 0 || !com_port_) {
    return;
  }
  uint8_t state =
      kDsrCts | (modem_.carrier() ? kCarrierDetect : 0) | (with_delta ? kCarrierDelta : 0);
  // A pushed change is held back if the mask has neither carrier bit. A state the client asked for
  // is still sent, so a mask of 0x30 gets 0x30.
  if (with_delta && (modemstate_mask_ & (kCarrierDetect | kCarrierDelta)) == 0) {
    return;
  }
  SendComPort(kNotifyModemState, Byte(state & modemstate_mask_));
  WriteClient();
}

void Rfc2217Server::SendCommand(uint8_t verb, uint8_t option) {
  if (client_fd_ < 0) {
    return;
  }
  out_ += Byte(kIac) + Byte(verb) + Byte(option);
}

// Only queues the reply; ReadClient sends it after the whole read has been parsed.
void Rfc2217Server::SendComPort(uint8_t command, const std::string& value) {
  if (client_fd_ < 0) {
    return;
  }
  out_ += Byte(kIac) + Byte(kSb) + Byte(kComPort) + Byte(command + kServerOffset);
  // A 255 inside the value is doubled so it cannot be taken for the closing IAC SE: a baud reply
  // of 0, 0, 255, 255 goes out with four 255s.
  for (char c : value) {
    out_.push_back(c);
    if (static_cast<uint8_t>(c) == kIac) {
      out_.push_back(c);
    }
  }
  out_ += Byte(kIac) + Byte(kSe);
}

// Appends behind whatever is still waiting, so data cannot cut into a half-sent Telnet sequence.
// It writes at once because the modem may produce output from Advance, with no client read to
// trigger the send.
void Rfc2217Server::SendData(std::string_view bytes) {
  if (client_fd_ < 0) {
    return;  // nobody at the port: the bytes are lost
  }
  for (char c : bytes) {
    out_.push_back(c);
    if (static_cast<uint8_t>(c) == kIac) {
      out_.push_back(c);
    }
  }
  WriteClient();
}

}  // namespace tornelle::sim
