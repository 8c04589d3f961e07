/*
 * Turns signals into queued stop requests through a non-blocking pipe. The handler writes one byte
 * per signal to the descriptor in g_write_fd, Drain moves the bytes into arrived_, and Take hands
 * them out in order of arrival. That global joins handler and object, so the constructor sets it
 * before any handler goes in and the destructor clears it after the old handling is back.
 */
#include "platform/linux/signal_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <string>

namespace tornelle {
namespace {

struct Named {
  int number;
  const char* name;
};

constexpr Named kEndingSignals[] = {
    {SIGHUP, "SIGHUP"}, {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGQUIT, "SIGQUIT"}};
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};

// The pipe's writing end, for the handler.
volatile sig_atomic_t g_write_fd = -1;

void OnSignal(int number) {
  // The handler may interrupt code between a failed call and its look at errno, which write()
  // could change.
  const int saved_errno = errno;
  const auto byte = static_cast<unsigned char>(number);
  // A full pipe already holds a wake-up; the signal itself is lost then.
  ssize_t ignored = write(g_write_fd, &byte, 1);
  (void)ignored;
  errno = saved_errno;
}

}  // namespace

SignalPipe::SignalPipe(RealClock* clock) {
  // Install gets one slot per table entry, 4 + 2 = 6; with more entries slot++ would run past
  // handled_.
  static_assert(std::size(kEndingSignals) + std::size(kIgnoredSignals) == kHandledCount);
  sigemptyset(&handed_out_);
  int fds[2];
  // While another object holds the pipe this one stops here: read_fd_ stays -1, no slot is
  // installed, and its destructor changes nothing.
  if (g_write_fd >= 0 || pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    return;
  }
  read_fd_ = fds[0];
  write_fd_ = fds[1];
  g_write_fd = write_fd_;
  Handled* slot = handled_;
  for (const Named& signal : kEndingSignals) {
    Install(signal.number, OnSignal, slot++);
  }
  for (int number : kIgnoredSignals) {
    Install(number, SIG_IGN, slot++);
  }
  registration_.emplace(clock, this);
}

SignalPipe::~SignalPipe() {
  // Unregisters while the descriptor is still open.
  registration_.reset();
  for (Handled& slot : handled_) {
    if (slot.installed) {
      sigaction(slot.number, &slot.previous, nullptr);
    }
  }
  if (read_fd_ < 0) {
    return;
  }
  g_write_fd = -1;
  close(read_fd_);
  close(write_fd_);
}

void SignalPipe::Install(int number, void (*handler)(int), Handled* slot) {
  slot->number = number;
  sigaction(number, nullptr, &slot->previous);
  if (handler != SIG_IGN && slot->previous.sa_handler == SIG_IGN) {
    return;  // the board ignores it for us
  }
  struct sigaction action {};
  action.sa_handler = handler;
  // With every signal blocked meanwhile, handler runs do not nest.
  sigfillset(&action.sa_mask);
  // Calls that block on files and locks go on; poll() wakes regardless.
  action.sa_flags = SA_RESTART;
  slot->installed = sigaction(number, &action, nullptr) == 0;
}

std::optional<StopRequest> SignalPipe::Take() {
  // Draining here too makes Take work without a clock to call OnPolled.
  Drain();
  while (!arrived_.empty()) {
    const int number = arrived_.front();
    arrived_.pop_front();
    if (sigismember(&handed_out_, number) == 1) {
      continue;
    }
    sigaddset(&handed_out_, number);
    return RequestFor(number);
  }
  return std::nullopt;
}

short SignalPipe::PollEvents() const { return POLLIN; }

void SignalPipe::OnPolled(short revents) {
  if (revents != 0) {
    Drain();
  }
}

StopRequest SignalPipe::RequestFor(int signal_number) {
  const auto* named = std::find_if(std::begin(kEndingSignals), std::end(kEndingSignals),
                                   [&](const Named& s) { return s.number == signal_number; });
  StopRequest request;
  request.line_gone = signal_number == SIGHUP;
  request.name =
      named != std::end(kEndingSignals) ? named->name : "signal " + std::to_string(signal_number);
  return request;
}

void SignalPipe::Drain() {
  if (read_fd_ < 0) {
    return;
  }
  unsigned char bytes[64];
  ssize_t n;
  // Ends at EAGAIN once the pipe is empty. After EINTR n is -1, so the inner loop does nothing and
  // the read is repeated.
  while ((n = read(read_fd_, bytes, sizeof bytes)) > 0 || (n < 0 && errno == EINTR)) {
    for (ssize_t i = 0; i < n; ++i) {
      // Bytes 15, 1, 15 leave 15, 1 in the queue.
      if (std::find(arrived_.begin(), arrived_.end(), bytes[i]) == arrived_.end()) {
        arrived_.push_back(bytes[i]);
      }
    }
  }
}

}  // namespace tornelle
