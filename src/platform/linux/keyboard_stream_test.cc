/*
 * Drives StreamKeyboard over a real pipe, with the test typing at the write end and calling
 * OnPolled by hand where the clock would. The tests cover the one-key-per-pass rule, when the
 * descriptor is watched, and how the stream ends.
 */
#include "platform/linux/keyboard_stream.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <string>

namespace tornelle {
namespace {

class StreamKeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(pipe(fds_), 0); }
  void TearDown() override {
    close(fds_[0]);
    CloseWriter();
  }
  void Type(const std::string& bytes) {
    ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void CloseWriter() {
    if (fds_[1] >= 0) {
      close(fds_[1]);
    }
    // The -1 tells TearDown that the writer is closed already, so the same number is not closed
    // twice.
    fds_[1] = -1;
  }
  int fds_[2] = {-1, -1};
};

TEST_F(StreamKeyboardTest, LetsKeysOutOneWaitingPassAfterAnother) {
  StreamKeyboard keyboard(fds_[0]);
  // An empty pipe gives no key but does not use up the first release, so 'a' shows below without a
  // pass.
  EXPECT_EQ(keyboard.Peek(), std::nullopt);
  // The explicit length keeps the embedded zeros: six bytes make four keys, 'a', 13, 0 59 (';')
  // and 0 60 ('<').
  Type(std::string("a\r\0;\0<", 6));
  EXPECT_EQ(keyboard.Peek(), (Key{'a', 0}));
  EXPECT_EQ(keyboard.Peek(), (Key{'a', 0}));
  keyboard.OnPolled(POLLIN);  // a pass before taking it changes nothing
  EXPECT_EQ(keyboard.Read(), (Key{'a', 0}));
  EXPECT_EQ(keyboard.Peek(), std::nullopt) << "the next key waits for a pass";
  keyboard.OnPolled(POLLIN);
  EXPECT_EQ(keyboard.Read(), (Key{'\r', 0}));
  keyboard.OnPolled(0);
  EXPECT_EQ(keyboard.Peek(), kF1);
  EXPECT_EQ(keyboard.Read(), kF1);
  keyboard.OnPolled(0);
  EXPECT_EQ(keyboard.Read(), kF2);
  EXPECT_FALSE(keyboard.Ended());
}

TEST_F(StreamKeyboardTest, WatchesTheDescriptorOnlyWhileAKeyMayCome) {
  StreamKeyboard keyboard(fds_[0]);
  EXPECT_EQ(keyboard.PollFd(), fds_[0]);
  EXPECT_EQ(keyboard.PollEvents(), POLLIN);
  Type("xy");
  keyboard.Peek();
  EXPECT_EQ(keyboard.PollFd(), -1) << "a key waits to be taken";
  keyboard.Read();
  EXPECT_EQ(keyboard.PollFd(), fds_[0]) << "the rest of the pipe wakes the next wait";
  keyboard.OnPolled(POLLIN);
  keyboard.Read();
  CloseWriter();
  // Both keys are gone and the writer is closed, so the read this pass permits returns 0 and ends
  // the stream.
  keyboard.OnPolled(POLLHUP);
  EXPECT_TRUE(keyboard.Ended());
  EXPECT_EQ(keyboard.PollFd(), -1) << "an ended stream is not watched";
}

TEST_F(StreamKeyboardTest, EndsOnlyWhenTheLastKeyIsTaken) {
  StreamKeyboard keyboard(fds_[0]);
  Type("q");
  CloseWriter();
  EXPECT_FALSE(keyboard.Ended());
  EXPECT_EQ(keyboard.Read(), (Key{'q', 0}));
  EXPECT_FALSE(keyboard.Ended()) << "not known before the next pass reads";
  keyboard.OnPolled(POLLHUP);
  EXPECT_TRUE(keyboard.Ended());
  EXPECT_EQ(keyboard.Peek(), std::nullopt);
  EXPECT_EQ(keyboard.Read(), Key{});
}

// A board may start the door with its standard input closed: no keys ever,
// and nothing left to watch, so no wait is woken by it again and again.
TEST_F(StreamKeyboardTest, AClosedDescriptorHasEnded) {
  const int closed = dup(fds_[0]);
  ASSERT_GE(closed, 0);
  // The number now names no open descriptor, which poll() reports as POLLNVAL.
  close(closed);
  StreamKeyboard keyboard(closed);
  EXPECT_EQ(keyboard.Peek(), std::nullopt);
  EXPECT_TRUE(keyboard.Ended());
  EXPECT_EQ(keyboard.PollFd(), -1);
}

TEST_F(StreamKeyboardTest, ExtendedKeyWaitsForItsScanCodeAndALoneZeroAtTheEndIsDropped) {
  StreamKeyboard keyboard(fds_[0]);
  Type(std::string(1, '\0'));
  // The 0 was read but released nothing, so may_release_ is still set and 'H' needs no further
  // pass.
  EXPECT_EQ(keyboard.Peek(), std::nullopt);
  Type("H");
  EXPECT_EQ(keyboard.Read(), (Key{0, 'H'}));
  keyboard.OnPolled(POLLIN);
  Type(std::string(1, '\0'));
  CloseWriter();
  // One call reads the 0 and then meets the end of the pipe, where the waiting 0 is forgotten.
  EXPECT_EQ(keyboard.Peek(), std::nullopt);
  EXPECT_TRUE(keyboard.Ended());
}

}  // namespace
}  // namespace tornelle
