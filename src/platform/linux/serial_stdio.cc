#include "platform/linux/serial_stdio.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/fd_stream.h"
#include "platform/linux/serial_termios.h"

namespace tornelle {
namespace {

bool SameTerminal(int a, int b) {
  struct stat sa, sb;
  return isatty(a) && isatty(b) && fstat(a, &sa) == 0 && fstat(b, &sb) == 0 &&
         sa.st_rdev == sb.st_rdev;
}

}  // namespace

std::unique_ptr<SerialDriver> OpenStdioSerial(int in_fd, int out_fd, RealClock* clock,
                                              std::string* error) {
  if (!isatty(in_fd)) {
    return std::make_unique<PipeSerial>(in_fd, out_fd, clock);
  }
  // A getty opens the line for reading and writing; then one descriptor
  // serves both ways and is polled for both.
  int write_fd = in_fd;
  if ((fcntl(in_fd, F_GETFL) & O_ACCMODE) != O_RDWR && SameTerminal(in_fd, out_fd)) {
    write_fd = out_fd;
  }
  std::string reason;
  std::unique_ptr<TermiosSerial> port = TermiosSerial::Adopt(in_fd, write_fd, clock, &reason);
  if (!port) {
    *error = "cannot use standard input: " + reason;
    return nullptr;
  }
  return port;
}

PipeSerial::PipeSerial(int in_fd, int out_fd, RealClock* clock)
    : in_fd_(in_fd),
      out_fd_(out_fd),
      original_in_flags_(SetNonBlocking(in_fd, true)),
      original_out_flags_(SetNonBlocking(out_fd, true)),
      input_registration_(clock, &input_side_),
      output_registration_(clock, &output_side_) {}

PipeSerial::~PipeSerial() {
  // A short last chance for what is still buffered, never blocking the
  // door's exit on a reader that has stopped reading.
  for (int pass = 0; pass < 10 && !output_broken_ && !out_.empty(); ++pass) {
    pollfd writable{out_fd_, POLLOUT, 0};
    poll(&writable, 1, 100);
    Flush();
  }
  // In the reverse order of the changes: where both descriptors share one
  // open file (a socket handed down both ways), the output's saved flags
  // are the input's changed ones, and the input's come last.
  if (original_out_flags_ >= 0) {
    fcntl(out_fd_, F_SETFL, original_out_flags_);
  }
  if (original_in_flags_ >= 0) {
    fcntl(in_fd_, F_SETFL, original_in_flags_);
  }
}

void PipeSerial::PurgeInput() {
  in_.Clear();
  // A pipe has no kernel-side purge; what is there now counts as old.
  if (!input_ended_) {
    ReadMore();
  }
  in_.Clear();
}

bool PipeSerial::Carrier() {
  // A closed line is seen as soon as it closes, not only when read.
  if (!input_ended_ && in_.empty()) {
    ReadMore();
  }
  return !input_ended_ && !output_broken_;
}

std::string PipeSerial::LineWithoutCarrier() {
  struct stat input;
  if (fstat(in_fd_, &input) != 0) {
    return "a line without modem lines";
  }
  if (S_ISSOCK(input.st_mode)) {
    return "a socket";
  }
  if (S_ISFIFO(input.st_mode)) {
    return "a pipe";
  }
  if (S_ISREG(input.st_mode)) {
    return "a file";
  }
  return "a device that is no terminal";
}

bool PipeSerial::TransmitterEmpty() {
  Flush();
  return out_.empty();
}

bool PipeSerial::Transmit(uint8_t byte) {
  if (output_broken_) {
    return true;  // the reader is gone; nothing can leave
  }
  Flush();
  if (!out_.Put(byte)) {
    return false;
  }
  Flush();
  return true;
}

int PipeSerial::Peek() {
  if (in_.empty()) {
    ReadMore();
  }
  return in_.Peek();
}

int PipeSerial::Receive() {
  if (in_.empty()) {
    ReadMore();
  }
  return in_.Take();
}

void PipeSerial::ReadMore() {
  if (input_ended_) {
    return;
  }
  if (ReadAvailable(in_fd_, &in_) == ReadOutcome::kEnded) {
    input_ended_ = true;
  }
}

void PipeSerial::Flush() {
  if (output_broken_ || out_.empty()) {
    return;
  }
  if (!FlushToPipe(out_fd_, &out_)) {
    output_broken_ = true;
    out_.Clear();
  }
}

int PipeSerial::InputSide::PollFd() const { return owner_->input_ended_ ? -1 : owner_->in_fd_; }

short PipeSerial::InputSide::PollEvents() const { return owner_->in_.full() ? 0 : POLLIN; }

void PipeSerial::InputSide::OnPolled(short revents) {
  if (revents & (POLLIN | POLLHUP | POLLERR)) {
    owner_->ReadMore();
  }
}

int PipeSerial::OutputSide::PollFd() const {
  return owner_->output_broken_ || owner_->out_.empty() ? -1 : owner_->out_fd_;
}

short PipeSerial::OutputSide::PollEvents() const { return POLLOUT; }

void PipeSerial::OutputSide::OnPolled(short) { owner_->Flush(); }

}  // namespace tornelle
