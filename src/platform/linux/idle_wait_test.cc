// Waits that must not spin: with nothing to do, a driver's wait sleeps
// until its deadline instead of waking again and again (each such fault
// turns a quiet line into a core kept busy), and a write to a full pipe
// gives up instead of polling for ever.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/clock_posix.h"
#include "platform/linux/fd_stream.h"
#include "platform/linux/serial_stdio.h"
#include "platform/model/receive_buffer.h"

namespace tornelle {
namespace {

using std::chrono::milliseconds;

// How many times waiting until a deadline 300 ms away returns before it;
// a wait that sleeps returns once or twice.
int WakesBefore(RealClock& clock) {
  const MonoTime deadline = clock.Now() + milliseconds(300);
  int wakes = 0;
  while (clock.Now() < deadline && wakes < 1000) {
    clock.WaitForActivity(deadline);
    ++wakes;
  }
  return wakes;
}

// A line handed down as two pipes: the door reads in[0] and writes out[1].
class PipeLineWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(in_), 0);
    ASSERT_EQ(pipe(out_), 0);
    std::string error;
    port_ = OpenStdioSerial(in_[0], out_[1], &clock_, &error);
    ASSERT_NE(port_, nullptr) << error;
  }
  void TearDown() override {
    port_.reset();
    for (int fd : {in_[0], in_[1], out_[0], out_[1]}) {
      close(fd);
    }
  }

  int in_[2] = {-1, -1};
  int out_[2] = {-1, -1};
  RealClock clock_;
  std::unique_ptr<SerialDriver> port_;
};

// An output pipe always has room: with nothing to send it is not watched.
TEST_F(PipeLineWaitTest, NothingToSendNothingToReadSleepsUntilTheDeadline) {
  EXPECT_LE(WakesBefore(clock_), 3);
  ASSERT_TRUE(port_->Transmit('x'));
  EXPECT_LE(WakesBefore(clock_), 3) << "after the byte went out";
  char byte = 0;
  EXPECT_EQ(read(out_[0], &byte, 1), 1);
  EXPECT_EQ(byte, 'x');
}

// The sender is held back by the pipe once the driver holds its limit: it
// reads no more and no longer asks for input, however much waits.
TEST_F(PipeLineWaitTest, AReceiveBufferAtItsLimitAsksForNoMore) {
  const size_t more = 4096;
  const std::vector<char> bytes(ReceiveBuffer::kLimit + more, 'y');
  ASSERT_EQ(write(in_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  EXPECT_LE(WakesBefore(clock_), 3);
  int left = 0;
  ASSERT_EQ(ioctl(in_[0], FIONREAD, &left), 0);
  EXPECT_EQ(static_cast<size_t>(left), more);
  EXPECT_EQ(port_->Receive(), 'y');
}

// poll() that finds no room sets no errno; an EINTR left from before must
// not read as an interrupted poll to try again.
TEST(WriteIfRoomTest, AFullPipeWithAStaleEintrGivesUp) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  fcntl(pipe_fds[1], F_SETFL, O_NONBLOCK);
  const std::vector<uint8_t> block(65536, 'z');
  while (write(pipe_fds[1], block.data(), block.size()) > 0) {
  }
  fcntl(pipe_fds[1], F_SETFL, 0);
  // In a child, so that a write that spins is ended.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    errno = EINTR;
    const ssize_t wrote = WriteIfRoom(pipe_fds[1], block.data(), 1);
    _exit(wrote == -1 && errno == EAGAIN ? 0 : 1);
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(10));
  }
  if (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    ADD_FAILURE() << "the write kept polling a full pipe";
  } else {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "no EAGAIN";
  }
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

}  // namespace
}  // namespace tornelle
