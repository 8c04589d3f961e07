/*
 * Exercises UucpLock against real lock files in a fresh directory per test, away from the system's
 * lock directory. The fixture plants a lock text, calls Acquire for one fixed device name and
 * compares the outcome, the message and what is left on disk. Real child and parent processes
 * serve as the dead, live and ancestor holders. The name and pid helpers are checked last, without
 * the fixture.
 */
#include "platform/linux/uucp_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tornelle {
namespace {

namespace fs = std::filesystem;

class UucpLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/uucp_lock_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    lock_path_ = dir_ + "/LCK..ttyUSB0";
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::unique_ptr<UucpLock> Acquire() {
    return UucpLock::Acquire("/dev/ttyUSB0", dir_, &outcome_, &message_);
  }
  void WriteLock(pid_t pid) { std::ofstream(lock_path_) << UucpLock::FormatPid(pid); }
  std::string LockText() {
    std::ifstream in(lock_path_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string dir_;
  std::string lock_path_;
  // Starts as kBusy so that a test expecting kLocked or kUnlocked cannot pass on an outcome
  // Acquire never set.
  UucpLock::Outcome outcome_ = UucpLock::Outcome::kBusy;
  std::string message_;
};

TEST_F(UucpLockTest, TakesItsOwnLockAndRemovesItAtTheEnd) {
  auto lock = Acquire();
  ASSERT_EQ(outcome_, UucpLock::Outcome::kLocked);
  ASSERT_NE(lock, nullptr);
  EXPECT_TRUE(lock->owned());
  EXPECT_EQ(LockText(), UucpLock::FormatPid(getpid()));
  EXPECT_EQ(LockText().size(), 11u);
  lock.reset();
  EXPECT_FALSE(fs::exists(lock_path_));
  EXPECT_TRUE(fs::is_empty(dir_));  // no temporary file left behind
}

TEST_F(UucpLockTest, StaleLockOfADeadProcessIsTakenOver) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    _exit(0);
  }
  // The child must be reaped before Acquire runs: a zombie still answers kill(pid, 0) and would
  // count as a live holder.
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  WriteLock(child);

  auto lock = Acquire();
  ASSERT_EQ(outcome_, UucpLock::Outcome::kLocked);
  EXPECT_TRUE(lock->owned());
  EXPECT_EQ(LockText(), UucpLock::FormatPid(getpid()));
}

TEST_F(UucpLockTest, GarbledLockIsTreatedAsStale) {
  std::ofstream(lock_path_) << "garbage";
  // The text parses to -1, so Acquire skips both holder checks, unlinks the file and wins on its
  // second attempt.
  auto lock = Acquire();
  EXPECT_EQ(outcome_, UucpLock::Outcome::kLocked);
  EXPECT_EQ(LockText(), UucpLock::FormatPid(getpid()));
}

TEST_F(UucpLockTest, LiveForeignLockMeansBusyAndIsLeftAlone) {
  pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    sleep(30);
    _exit(0);
  }
  // A child of this process is not an ancestor, so its lock counts as foreign. The checks that
  // follow are EXPECTs, so the child is killed and reaped even when one fails.
  WriteLock(holder);
  auto lock = Acquire();
  EXPECT_EQ(outcome_, UucpLock::Outcome::kBusy);
  EXPECT_EQ(lock, nullptr);
  EXPECT_EQ(message_, "port busy: locked by pid " + std::to_string(holder));
  EXPECT_EQ(LockText(), UucpLock::FormatPid(holder));
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
}

TEST_F(UucpLockTest, AncestorsLockIsAcceptedAndKept) {
  WriteLock(getppid());
  auto lock = Acquire();
  ASSERT_EQ(outcome_, UucpLock::Outcome::kLocked);
  // Not owned, so the destructor leaves the parent's file in place.
  EXPECT_FALSE(lock->owned());
  lock.reset();
  EXPECT_EQ(LockText(), UucpLock::FormatPid(getppid()));
}

TEST_F(UucpLockTest, DevicePathFollowsEveryLink) {
  fs::create_directory(dir_ + "/by-id");
  std::ofstream(dir_ + "/ttyUSB0").put('\n');
  fs::create_symlink("../ttyUSB0", dir_ + "/by-id/usb-modem");  // relative, as udev makes them
  fs::create_symlink(dir_ + "/by-id/usb-modem", dir_ + "/modem");
  // The temporary directory may itself be reached through a link, so the expected path is resolved
  // too.
  const std::string device = fs::canonical(dir_).string() + "/ttyUSB0";
  EXPECT_EQ(UucpLock::DevicePath(dir_ + "/modem"), device);
  EXPECT_EQ(UucpLock::DevicePath(dir_ + "/ttyUSB0"), device);
  EXPECT_EQ(UucpLock::DevicePath(dir_ + "/missing"), dir_ + "/missing");
}

TEST_F(UucpLockTest, MissingLockDirectoryMeansGoingOnWithoutALock) {
  auto lock = UucpLock::Acquire("/dev/ttyUSB0", dir_ + "/missing", &outcome_, &message_);
  EXPECT_EQ(outcome_, UucpLock::Outcome::kUnlocked);
  EXPECT_EQ(lock, nullptr);
  EXPECT_NE(message_.find("No such file or directory"), std::string::npos) << message_;
}

TEST(UucpLockFormatTest, NamesAndPids) {
  EXPECT_EQ(UucpLock::LockFileName("/dev/ttyUSB0"), "LCK..ttyUSB0");
  EXPECT_EQ(UucpLock::LockFileName("/dev/pts/3"), "LCK..pts_3");
  EXPECT_EQ(UucpLock::LockFileName("/dev/serial/by-id/usb-modem"), "LCK..serial_by-id_usb-modem");
  EXPECT_EQ(UucpLock::LockFileName("/srv/ports/ttyX9"), "LCK..ttyX9");
  EXPECT_EQ(UucpLock::LockFileName("ttyS1"), "LCK..ttyS1");
  EXPECT_EQ(UucpLock::FormatPid(1234), "      1234\n");
  EXPECT_EQ(UucpLock::ParsePid("      1234\n"), 1234);
  EXPECT_EQ(UucpLock::ParsePid("1234"), 1234);
  EXPECT_EQ(UucpLock::ParsePid(""), -1);
  EXPECT_EQ(UucpLock::ParsePid("x1"), -1);
  EXPECT_EQ(UucpLock::ParsePid("         0\n"), -1);
  EXPECT_TRUE(UucpLock::IsSelfOrAncestor(getpid()));
  EXPECT_TRUE(UucpLock::IsSelfOrAncestor(1));
}

}  // namespace
}  // namespace tornelle
