/*
 * Runs a serial line in raw mode and moves its bytes between the device and two buffers in the
 * driver. Open and Adopt differ in who owns the descriptors; both then go through SetUp, which
 * saves the old settings, and Watch, which hands the port to the clock for polling. Input enters
 * through ReadMore, output leaves through Flush or TransmitBlock. Each of these three can set
 * hung_up_, which stays set: from then on output counts as sent and is dropped. The destructor
 * undoes the setup in an order that matters.
 */
#include "platform/linux/serial_termios.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/linux/device_access.h"
#include "platform/linux/fd_stream.h"

namespace tornelle {
namespace {

// How often a wait for the device's output queue to empty looks again.
constexpr MonoTime kQueueLook = std::chrono::milliseconds(10);

struct SpeedEntry {
  int bits_per_second;
  speed_t speed;
};

// Matched exactly, never rounded: 12345 finds no entry, so SetLine refuses it.
constexpr SpeedEntry kSpeeds[] = {
    {300, B300},         {600, B600},         {1200, B1200},       {2400, B2400},
    {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},
    {500000, B500000},   {576000, B576000},   {921600, B921600},   {1000000, B1000000},
    {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
};

// Raw mode as the door needs it. Speed, the hardware flow control bit
// (CRTSCTS) and the software flow control bits (IXON, IXOFF) stay as the
// board left them.
void MakeRaw(termios* t) {
  // With IGNBRK, BRKINT and PARMRK all off, a break on the line is read as a zero byte, not as a
  // signal or a marked sequence.
  t->c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | INPCK);
#ifdef IUCLC
  t->c_iflag &= ~IUCLC;
#endif
  t->c_oflag &= ~OPOST;
  t->c_lflag &= ~(ECHO | ECHONL | ECHOE | ECHOK | ICANON | ISIG | IEXTEN);
  // CSIZE is a mask of several bits, so it has to be cleared before CS8 is put in. CSTOPB is not
  // touched here: a line left at two stop bits keeps them until SetLine.
  t->c_cflag &= ~(CSIZE | PARENB | HUPCL);
  t->c_cflag |= CS8 | CREAD | CLOCAL;
  // With VMIN at 0, a read on an idle line could return 0, which looks like the end of the file.
  t->c_cc[VMIN] = 1;
  t->c_cc[VTIME] = 0;
}

}  // namespace

std::optional<speed_t> TermiosSerial::SpeedFor(int bits_per_second) {
  for (const SpeedEntry& entry : kSpeeds) {
    if (entry.bits_per_second == bits_per_second) {
      return entry.speed;
    }
  }
  return std::nullopt;
}

TermiosSerial::TermiosSerial(int read_fd, int write_fd, bool owns_fds)
    : read_fd_(read_fd), write_fd_(write_fd), owns_fds_(owns_fds) {}

std::unique_ptr<TermiosSerial> TermiosSerial::Open(const std::string& path,
                                                   const std::string& lock_dir, RealClock* clock,
                                                   std::string* error, std::string* notice) {
  // The lock and the open both take the device behind any link, so that a
  // link cannot lead past another program's lock to the same device.
  const std::string device = UucpLock::DevicePath(path);
  UucpLock::Outcome outcome;
  std::string lock_message;
  std::unique_ptr<UucpLock> lock = UucpLock::Acquire(device, lock_dir, &outcome, &lock_message);
  // Only a busy lock stops the open. After any other outcome the port is opened, and the lock's
  // message goes to the caller as a notice.
  if (outcome == UucpLock::Outcome::kBusy) {
    *error = lock_message;
    return nullptr;
  }
  if (notice != nullptr) {
    *notice = lock_message;
  }
  // CLOCAL may still be off, so without O_NONBLOCK the open could wait for carrier. O_NOCTTY keeps
  // the line from becoming the process's controlling terminal.
  int fd = open(device.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *error = OpenFailure(path, errno);
    return nullptr;
  }
  // The port owns the descriptor from here, so a failed SetUp closes it on return, before the lock
  // declared above is released.
  std::unique_ptr<TermiosSerial> port(new TermiosSerial(fd, fd, true));
  if (!port->SetUp(error)) {
    *error = "cannot open " + path + ": " + *error;
    return nullptr;
  }
  // As a member, the lock outlives the destructor's body, which closes the device first.
  port->lock_ = std::move(lock);
  port->Watch(clock);
  return port;
}

std::unique_ptr<TermiosSerial> TermiosSerial::Adopt(int read_fd, int write_fd, RealClock* clock,
                                                    std::string* error) {
  std::unique_ptr<TermiosSerial> port(new TermiosSerial(read_fd, write_fd, false));
  port->original_read_flags_ = SetNonBlocking(read_fd, true);
  if (write_fd != read_fd) {
    port->original_write_flags_ = SetNonBlocking(write_fd, true);
  }
  if (!port->SetUp(error)) {
    return nullptr;
  }
  port->Watch(clock);
  return port;
}

void TermiosSerial::Watch(RealClock* clock) {
  registration_ = std::make_unique<PollRegistration>(clock, this);
  if (write_fd_ != read_fd_) {
    write_registration_ = std::make_unique<PollRegistration>(clock, &write_side_);
  }
}

bool TermiosSerial::SetUp(std::string* error) {
  termios settings;
  if (tcgetattr(read_fd_, &settings) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  // Saved before the first change; its presence also tells the destructor that there are settings
  // to give back.
  original_ = settings;
  // CLOCAL goes on here, before anything can lower DTR.
  MakeRaw(&settings);
  if (tcsetattr(read_fd_, TCSANOW, &settings) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  int lines = 0;
  // Only whether the call succeeds counts here, not the line states. It is asked once and steers
  // SetDtr, Carrier and UntilDelivered.
  has_modem_lines_ = ioctl(read_fd_, TIOCMGET, &lines) == 0;
  return true;
}

TermiosSerial::~TermiosSerial() {
  registration_.reset();
  write_registration_.reset();
  if (!hung_up_) {
    // Comes before the settings are restored, since OPOST may return with them and would alter the
    // last bytes.
    Flush();
  }
  if (original_) {
    // Give back the board's settings, but keep the speed and character
    // format the line runs at now (the caller is on line at them) and keep
    // HUPCL off, so DTR stays up.
    termios now;
    if (tcgetattr(read_fd_, &now) == 0) {
      termios restored = *original_;
      cfsetispeed(&restored, cfgetispeed(&now));
      cfsetospeed(&restored, cfgetospeed(&now));
      constexpr tcflag_t kFormat = CSIZE | PARENB | CSTOPB;
      // A board that left 9600 7E2 with HUPCL, after SetLine(19200), gets back 19200 8N1 without
      // HUPCL, but its own echo, line editing and flow control.
      restored.c_cflag = (restored.c_cflag & ~(kFormat | HUPCL)) | (now.c_cflag & kFormat);
      tcsetattr(read_fd_, TCSANOW, &restored);
    }
  }
  if (owns_fds_) {
    close(read_fd_);
    if (write_fd_ != read_fd_) {
      close(write_fd_);
    }
    return;
  }
  // In the reverse order of the changes, as one open file may lie behind
  // both descriptors.
  if (original_write_flags_ >= 0) {
    // If both descriptors share one open file, the flags saved second already hold O_NONBLOCK; the
    // read side's flags, saved first, must be written last.
    fcntl(write_fd_, F_SETFL, original_write_flags_);
  }
  if (original_read_flags_ >= 0) {
    fcntl(read_fd_, F_SETFL, original_read_flags_);
  }
}

bool TermiosSerial::SetLine(int bits_per_second) {
  std::optional<speed_t> speed;
  // Zero leaves speed unset: the rate is then neither changed nor compared, and only the 8N1
  // format is applied.
  if (bits_per_second != 0) {
    speed = SpeedFor(bits_per_second);
    if (!speed) {
      return false;
    }
  }
  Flush();
  // Stage, apply, read back: the port is set only if the device kept it.
  termios staged;
  if (tcgetattr(read_fd_, &staged) != 0) {
    return false;
  }
  if (speed && cfsetspeed(&staged, *speed) != 0) {
    return false;
  }
  staged.c_cflag &= ~(CSIZE | PARENB | CSTOPB);
  staged.c_cflag |= CS8;
  if (tcsetattr(read_fd_, TCSANOW, &staged) != 0) {
    return false;
  }
  // tcsetattr reports success if it could make any of the changes, so only reading back shows
  // whether all of them took.
  termios applied;
  if (tcgetattr(read_fd_, &applied) != 0) {
    return false;
  }
  if ((applied.c_cflag & (CSIZE | PARENB | CSTOPB)) != CS8) {
    return false;
  }
  return !speed || (cfgetospeed(&applied) == *speed && cfgetispeed(&applied) == *speed);
}

void TermiosSerial::SetDtr(bool on) {
  if (!has_modem_lines_) {
    return;
  }
  int dtr = TIOCM_DTR;
  // These requests change only the bits given, so RTS stays as it is.
  ioctl(read_fd_, on ? TIOCMBIS : TIOCMBIC, &dtr);
}

void TermiosSerial::PurgeInput() {
  // Received bytes can wait in two places, the driver's buffer and the kernel's queue; both must
  // be emptied.
  in_.Clear();
  tcflush(read_fd_, TCIFLUSH);
}

bool TermiosSerial::Carrier() {
  if (hung_up_) {
    return false;
  }
  if (!has_modem_lines_) {
    return true;
  }
  int lines = 0;
  if (ioctl(read_fd_, TIOCMGET, &lines) != 0) {
    // A failed query is not taken as lost carrier; a real hangup shows through hung_up_.
    return true;
  }
  return (lines & TIOCM_CD) != 0;
}

std::string TermiosSerial::LineWithoutCarrier() {
  return has_modem_lines_ ? std::string() : "a terminal without modem lines";
}

bool TermiosSerial::TransmitterEmpty() {
  if (hung_up_) {
    return true;  // nothing can leave any more; do not wait for it
  }
  Flush();
  if (!out_.empty()) {
    return false;
  }
  int status = 0;
  // The transmitter's own status is asked first, as an empty queue can still leave bits on their
  // way out. A device that answers neither request counts as empty, so a drain can end.
  if (ioctl(write_fd_, TIOCSERGETLSR, &status) == 0) {
    return (status & TIOCSER_TEMT) != 0;
  }
  int queued = 0;
  if (ioctl(write_fd_, TIOCOUTQ, &queued) == 0) {
    return queued == 0;
  }
  return true;
}

MonoTime TermiosSerial::UntilDelivered() {
  if (hung_up_ || !has_modem_lines_) {
    return MonoTime(0);  // nothing to wait for: gone, or written straight through
  }
  Flush();
  int queued = 0;
  if (!out_.empty() || (ioctl(write_fd_, TIOCOUTQ, &queued) == 0 && queued > 0)) {
    return kQueueLook;
  }
  tcdrain(write_fd_);
  return MonoTime(0);
}

size_t TermiosSerial::Unsent() {
  if (hung_up_) {
    return 0;  // nothing can leave any more
  }
  int queued = 0;
  // A negative count would turn into a huge size_t, so it counts as zero.
  if (ioctl(write_fd_, TIOCOUTQ, &queued) != 0 || queued < 0) {
    queued = 0;
  }
  return out_.size() + static_cast<size_t>(queued);
}

bool TermiosSerial::Transmit(uint8_t byte) {
  if (hung_up_) {
    return true;  // discarded: the line is gone
  }
  // The first flush makes room in a full buffer; the one after Put sends the new byte without
  // waiting for a poll.
  Flush();
  if (!out_.Put(byte)) {
    out_.NoteRefused();
    return false;
  }
  Flush();
  return true;
}

size_t TermiosSerial::TransmitBlock(const uint8_t* data, size_t size) {
  if (hung_up_) {
    return size;  // discarded: the line is gone
  }
  bool failed = false;
  const size_t taken = out_.PutThrough(
      data, size,
      [this](const iovec* pieces, int count) { return writev(write_fd_, pieces, count); }, &failed);
  // The whole size is reported as taken, so a caller that loops over the rest does not retry on a
  // dead line.
  if (failed) {
    hung_up_ = true;
    out_.Clear();
    return size;
  }
  if (taken < size) {
    out_.NoteRefused();
  }
  return taken;
}

int TermiosSerial::Peek() {
  if (in_.empty()) {
    ReadMore();
  }
  return in_.Peek();
}

int TermiosSerial::Receive() {
  if (in_.empty()) {
    ReadMore();
  }
  return in_.Take();
}

// poll skips a negative descriptor; a hung-up one would report POLLHUP at once on each wait.
int TermiosSerial::PollFd() const { return hung_up_ ? -1 : read_fd_; }

short TermiosSerial::PollEvents() const {
  // A full buffer stops asking for input, or unread bytes would end each wait immediately.
  short events = in_.full() ? 0 : POLLIN;
  if (out_.WantsRoom() && write_fd_ == read_fd_) {
    events |= POLLOUT;
  }
  return events;
}

void TermiosSerial::BeforeBlocking() {
  if (!out_.device_full()) {
    Flush();
  }
}

void TermiosSerial::OnPolled(short revents) {
  if (hung_up_) {
    return;
  }
  // RoomReported is called only when POLLOUT came. If it returns true the flush is skipped, as the
  // refused writer's next call sends the buffered bytes along with its own.
  const bool writer_returns = (revents & POLLOUT) != 0 && out_.RoomReported();
  if (revents & (POLLIN | POLLHUP | POLLERR)) {
    ReadMore();
  }
  if (!writer_returns) {
    Flush();
  }
}

int TermiosSerial::WriteSide::PollFd() const {
  // A descriptor with room is ready at once, so it is watched only while room is wanted.
  return owner_->hung_up_ || !owner_->out_.WantsRoom() ? -1 : owner_->write_fd_;
}

short TermiosSerial::WriteSide::PollEvents() const { return POLLOUT; }

void TermiosSerial::WriteSide::OnPolled(short revents) {
  const bool writer_returns = (revents & POLLOUT) != 0 && owner_->out_.RoomReported();
  if (!writer_returns) {
    owner_->Flush();
  }
}

void TermiosSerial::ReadMore() {
  if (hung_up_) {
    return;
  }
  if (ReadAvailable(read_fd_, &in_) == ReadOutcome::kEnded) {
    hung_up_ = true;
    // Only output is dropped; bytes received before the hangup can still be taken with Receive.
    out_.Clear();
  }
}

void TermiosSerial::Flush() {
  if (hung_up_ || out_.empty()) {
    return;
  }
  if (!FlushToFd(write_fd_, &out_)) {
    hung_up_ = true;
    out_.Clear();
  }
}

}  // namespace tornelle
