/*
 * Drives TtyKeyboard over a real terminal device, because the settings it changes and the hang-up
 * it must notice come from the kernel. The fixture keeps the slave open and remembers its
 * settings, so a test can compare them while the keyboard lives, while it is suspended and after
 * it is gone.
 */
#include "platform/linux/keyboard_tty.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/testing/pseudo_terminal.h"

namespace tornelle {
namespace {

// The operator's terminal as a pseudo-terminal: the keyboard reads the
// slave, the test types on the master.
class TtyKeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!pty_.ok()) GTEST_SKIP() << "no pseudo-terminal";
    // O_NOCTTY keeps the slave from becoming the test's controlling terminal, whose hang-up could
    // send the process a SIGHUP.
    slave_ = open(pty_.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave_, 0);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when slave_ is still -1.
    if (slave_ >= 0) close(slave_);
  }
  termios Now() {
    termios now{};
    tcgetattr(slave_, &now);
    return now;
  }
  static bool Same(const termios& a, const termios& b) {
    // VMIN and VTIME count because they decide when a read returns once ICANON is off.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           a.c_cflag == b.c_cflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
  }
  // Waits for what was typed, as the clock's wait does.
  std::vector<Key> Typed(TtyKeyboard& keyboard, const std::string& bytes) {
    EXPECT_TRUE(pty_.Send(bytes));
    pollfd readable{keyboard.PollFd(), keyboard.PollEvents(), 0};
    poll(&readable, 1, 1000);
    keyboard.OnPolled(readable.revents);
    std::vector<Key> keys;
    while (keyboard.Peek()) keys.push_back(keyboard.Read());
    return keys;
  }

  PseudoTerminal pty_;
  int slave_ = -1;
  termios before_{};
};

TEST_F(TtyKeyboardTest, KeysArriveOneByOneWithoutEchoAndTheSettingsComeBack) {
  {
    auto keyboard = TtyKeyboard::Open(slave_);
    ASSERT_NE(keyboard, nullptr);
    const termios keys = Now();
    EXPECT_EQ(keys.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(keys.c_iflag & ICRNL, 0u);
    EXPECT_EQ(keys.c_oflag, before_.c_oflag) << "output is left as it was";
    // No line to finish: the keys are there at once, and nothing is echoed.
    EXPECT_EQ(Typed(*keyboard, "1\r"), (std::vector<Key>{{'1', 0}, {13, 0}}));
    // Six bytes make four keys: 0x7f is Backspace, and ESC O Q together are F2.
    EXPECT_EQ(Typed(*keyboard, "ab\x7f\x1bOQ"),
              (std::vector<Key>{{'a', 0}, {'b', 0}, {8, 0}, kF2}));
    // An echo would come back on the master, so the test listens there for 100 ms.
    EXPECT_EQ(pty_.Read(1, std::chrono::milliseconds(100)), "");

    keyboard->Suspend();  // a shell gets the terminal as it was
    EXPECT_TRUE(Same(Now(), before_));
    keyboard->Resume();
    EXPECT_TRUE(Same(Now(), keys));
  }
  // The block above has destroyed the keyboard, and its mode_ with it.
  EXPECT_TRUE(Same(Now(), before_));
}

TEST_F(TtyKeyboardTest, AHangUpEndsTheKeyboardOnceTheKeysTakenBeforeItAreRead) {
  auto keyboard = TtyKeyboard::Open(slave_);
  ASSERT_NE(keyboard, nullptr);
  ASSERT_TRUE(pty_.Send("x"));
  pollfd watched{slave_, POLLIN, 0};
  ASSERT_EQ(poll(&watched, 1, 1000), 1);
  // Queues x while the master is still open, so the test does not depend on what a closed terminal
  // still hands over.
  keyboard->OnPolled(watched.revents);
  pty_.CloseMaster();  // the terminal's window is closed
  ASSERT_EQ(poll(&watched, 1, 1000), 1);
  EXPECT_NE(watched.revents & POLLHUP, 0);
  keyboard->OnPolled(watched.revents);
  EXPECT_TRUE(keyboard->HungUp());
  EXPECT_EQ(keyboard->PollFd(), -1) << "a terminal that has gone is not watched";
  // Ended needs both the hang-up and an empty queue; x is still waiting until Read takes it.
  EXPECT_FALSE(keyboard->Ended());
  EXPECT_EQ(keyboard->Read(), (Key{'x', 0}));
  EXPECT_TRUE(keyboard->Ended());
}

TEST(TtyKeyboardOpenTest, NoTerminalGivesNoKeyboard) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Enter yields no mode for a pipe, so Open returns null, which is how LocalConsole comes to use
  // StreamKeyboard instead.
  EXPECT_EQ(TtyKeyboard::Open(fds[0]), nullptr);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace tornelle
