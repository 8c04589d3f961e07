/*
 * Raises real signals in the test process and checks what SignalPipe makes of them: the requests,
 * their order, and the handling before, during and after its life. raise() returns only after the
 * handler has run, so the byte is in the pipe by the next statement.
 */
#include "platform/linux/signal_pipe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/testing/fake_platform.h"

namespace tornelle {
namespace {

sighandler_t HandlerOf(int number) {
  struct sigaction now {};
  sigaction(number, nullptr, &now);
  return now.sa_handler;
}

TEST(SignalPipeTest, SignalsBecomeStopRequestsOnceEachAndWakeTheWait) {
  RealClock clock;
  SignalPipe signals(&clock);
  EXPECT_EQ(signals.Take(), std::nullopt);
  raise(SIGTERM);
  raise(SIGHUP);
  raise(SIGTERM);  // a second time is not a second request
  pollfd readable{signals.PollFd(), POLLIN, 0};
  EXPECT_EQ(poll(&readable, 1, 0), 1);
  clock.WaitForActivity(clock.Now() + std::chrono::seconds(5));
  EXPECT_EQ(poll(&readable, 1, 0), 0);  // the wait took what the handler wrote
  EXPECT_EQ(signals.Take(), (StopRequest{false, "SIGTERM"}));
  EXPECT_EQ(signals.Take(), (StopRequest{true, "SIGHUP"}));
  EXPECT_EQ(signals.Take(), std::nullopt);
  // The queue is empty by now, so it is the record of signals handed out that stops this one.
  raise(SIGTERM);
  EXPECT_EQ(signals.Take(), std::nullopt);
  raise(SIGINT);
  raise(SIGQUIT);
  EXPECT_EQ(signals.Take(), (StopRequest{false, "SIGINT"}));
  EXPECT_EQ(signals.Take(), (StopRequest{false, "SIGQUIT"}));
}

TEST(SignalPipeTest, ASignalTheBoardIgnoresStaysIgnoredAndEverythingIsPutBack) {
  // Set before the constructor runs, so that Install finds SIGINT ignored and leaves it alone.
  signal(SIGINT, SIG_IGN);
  {
    SignalPipe signals(nullptr);
    EXPECT_EQ(HandlerOf(SIGINT), SIG_IGN);
    EXPECT_NE(HandlerOf(SIGTERM), SIG_DFL);
    raise(SIGINT);
    EXPECT_EQ(signals.Take(), std::nullopt);
  }
  EXPECT_EQ(HandlerOf(SIGINT), SIG_IGN);
  for (int number : {SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ}) {
    EXPECT_EQ(HandlerOf(number), SIG_DFL) << number;
  }
  // Later tests in this process expect the default again.
  signal(SIGINT, SIG_DFL);
}

TEST(SignalPipeTest, WritesToAGoneReaderOrPastTheSizeLimitFailAsWritesDo) {
  SignalPipe signals(nullptr);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  EXPECT_EQ(write(fds[1], "x", 1), -1);  // the default SIGPIPE would end the test here
  EXPECT_EQ(errno, EPIPE);
  close(fds[1]);

  TempDir dir;
  const int fd = open(dir.Path("log").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit small = before;
  // Only the soft limit drops; the hard one stays, so the old value can be put back without
  // privileges.
  small.rlim_cur = 4;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // Four of the six bytes fit under the limit, a short write. The next write starts at offset 4
  // with no room at all and fails.
  EXPECT_EQ(write(fd, "abcdef", 6), 4);
  EXPECT_EQ(write(fd, "gh", 2), -1);  // the default SIGXFSZ would end it here
  EXPECT_EQ(errno, EFBIG);
  setrlimit(RLIMIT_FSIZE, &before);
  close(fd);
  // Ignored signals run no handler, so nothing reached the pipe.
  EXPECT_EQ(signals.Take(), std::nullopt);
}

}  // namespace
}  // namespace tornelle
