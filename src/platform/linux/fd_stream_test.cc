#include "platform/linux/fd_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/interrupting_signal.h"

namespace tornelle {
namespace {

using std::chrono::milliseconds;

// A read that blocks and is interrupted goes on reading: what comes later
// arrives, and only the end of the file ends it.
TEST(FdStreamTest, AnInterruptedReadGoesOn) {
  InterruptingSignal signal;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ReceiveBuffer in;
  std::atomic<pid_t> reader_tid{0};
  ReadOutcome outcome = ReadOutcome::kOpen;
  std::thread reader([&] {
    reader_tid = InterruptingSignal::ThisThread();
    outcome = ReadAvailable(fds[0], &in);  // blocking: it returns at the end
  });
  while (reader_tid == 0) {
    std::this_thread::yield();
  }
  EXPECT_TRUE(signal.Interrupt(reader.native_handle(), reader_tid, 3));
  EXPECT_EQ(write(fds[1], "after", 5), 5);
  EXPECT_TRUE(signal.Interrupt(reader.native_handle(), reader_tid, 2));
  EXPECT_EQ(write(fds[1], " signals", 8), 8);
  close(fds[1]);
  reader.join();
  close(fds[0]);
  EXPECT_EQ(outcome, ReadOutcome::kEnded);
  std::string got;
  while (!in.empty()) {
    got += static_cast<char>(in.Take());
  }
  EXPECT_EQ(got, "after signals");
}

// A write that blocks on a full pipe and is interrupted goes on: every
// byte arrives once, in order.
void ExpectInterruptedWritesLoseNothing(bool (*flush)(int, TransmitBuffer*)) {
  InterruptingSignal signal;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Fill the pipe first, so the flush must wait for room.
  std::string sent;
  SetNonBlocking(fds[1], true);
  for (;;) {
    const char byte = static_cast<char>('A' + sent.size() % 26);
    if (write(fds[1], &byte, 1) != 1) {
      break;
    }
    sent += byte;
  }
  SetNonBlocking(fds[1], false);
  TransmitBuffer out(20000);
  std::string more;
  for (int i = 0; i < 20000; ++i) {
    more += static_cast<char>('a' + i * 7 % 26);
  }
  ASSERT_TRUE(out.Put(reinterpret_cast<const uint8_t*>(more.data()), more.size()));
  sent += more;
  std::atomic<pid_t> writer_tid{0};
  std::atomic<bool> ok{true}, done{false};
  std::thread writer([&] {
    writer_tid = InterruptingSignal::ThisThread();
    while (ok && !out.empty()) {
      ok = flush(fds[1], &out);
    }
    done = true;
  });
  while (writer_tid == 0) {
    std::this_thread::yield();
  }
  EXPECT_TRUE(signal.Interrupt(writer.native_handle(), writer_tid, 3));
  SetNonBlocking(fds[0], true);
  std::string got;
  char chunk[1000];
  while (got.size() < sent.size()) {
    const bool finished = done;
    const ssize_t n = read(fds[0], chunk, sizeof chunk);
    if (n <= 0) {
      if (finished) {
        break;  // the writer has stopped and its last bytes are read
      }
      std::this_thread::sleep_for(milliseconds(1));
      continue;
    }
    got.append(chunk, static_cast<size_t>(n));
    if (got.size() < 10000 && !done) {
      signal.Interrupt(writer.native_handle(), writer_tid, 1);
    }
  }
  writer.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(got.size(), sent.size());
  EXPECT_TRUE(got == sent) << "bytes lost, repeated or out of order";
  close(fds[0]);
  close(fds[1]);
}

TEST(FdStreamTest, InterruptedWritesToADeviceLoseNothing) {
  ExpectInterruptedWritesLoseNothing(FlushToFd);
}

TEST(FdStreamTest, InterruptedWritesToAPipeLoseNothing) {
  ExpectInterruptedWritesLoseNothing(FlushToPipe);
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
