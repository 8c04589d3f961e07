/*
 * Tests the waits, the file test and the keyboard flush against a virtual clock and a fake
 * platform, so durations can be compared exactly. Each test builds its own clock or platform, and
 * no time or keys carry over.
 */
#include "support/timing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/testing/fake_platform.h"

namespace tornelle {
namespace {

// The largest case also shows that 18 x n is not cut to 16 bits: it comes to 1179630 ticks.
TEST(WaitTest, WaitsEighteenTicksPerSecond) {
  struct Case {
    uint16_t seconds;
    uint32_t ticks;
  } cases[] = {{0, 0}, {1, 18}, {3, 54}, {65535, 18u * 65535u}};
  for (const auto& c : cases) {
    VirtualClock clock;
    // Thirty days leave ample room for the longest case, about 18 hours.
    clock.SetLimit(std::chrono::hours(24 * 30));
    WaitSeconds(clock, c.seconds);
    EXPECT_EQ(clock.Now(), TicksToDuration(c.ticks)) << c.seconds << " s";
  }
}

// The count of waits tells a return without waiting from a wait of zero length.
TEST(WaitTest, ZeroReturnsWithoutWaiting) {
  VirtualClock clock;
  WaitSeconds(clock, 0);
  WaitTicks(clock, 0);
  EXPECT_EQ(clock.waits(), 0);
  EXPECT_EQ(clock.Now(), MonoTime(0));
}

TEST(WaitTest, TicksWaitTheirCount) {
  VirtualClock clock;
  WaitTicks(clock, 1);
  EXPECT_EQ(clock.Now(), TicksToDuration(1));
  WaitTicks(clock, 3);
  // Adds two converted durations, as the two calls do, so rounding in the conversion cannot make
  // the sides differ.
  EXPECT_EQ(clock.Now(), TicksToDuration(1) + TicksToDuration(3));
}

// 54 ticks are about 2.97 s, enough to carry 23:59:59 into the new year while the monotonic length
// stays exact.
TEST(WaitTest, AWaitAcrossMidnightLastsItsLength) {
  VirtualClock clock;
  clock.SetLocal({2026, 12, 31, 23, 59, 59});
  const MonoTime start = clock.Now();
  WaitSeconds(clock, 3);
  EXPECT_EQ(clock.Now() - start, TicksToDuration(54));
  LocalTime after = clock.Local();
  EXPECT_EQ(after.year, 2027);
  EXPECT_EQ(after.hour, 0);
  EXPECT_EQ(after.minute, 0);
}

TEST(FileExistsTest, MissingFileIsFalseAndNothingIsCreated) {
  FakePlatform fp;
  EXPECT_FALSE(FileExists(fp.files, "missing.txt"));
  EXPECT_FALSE(FileExists(fp.files, "nodir/missing.txt"));
  EXPECT_FALSE(fp.dir.Exists("missing.txt"));
  EXPECT_FALSE(fp.dir.Exists("nodir"));
}

TEST(FileExistsTest, ReadableFileIsTrueAndUnchanged) {
  FakePlatform fp;
  // The length is given explicitly: two lines of 10 bytes and the closing 0x1A make 21.
  const std::string contents("line one\r\nline two\r\n\x1a", 21);
  fp.dir.Write("present.txt", contents);
  auto before = std::filesystem::last_write_time(fp.dir.Path("present.txt"));
  EXPECT_TRUE(FileExists(fp.files, "present.txt"));
  EXPECT_EQ(fp.dir.Read("present.txt"), contents);
  EXPECT_EQ(std::filesystem::last_write_time(fp.dir.Path("present.txt")), before);
}

TEST(FileExistsTest, EmptyNameAndDirectoryAreFalse) {
  FakePlatform fp;
  // Writing a file below it makes "sub" an existing directory, so the name is found but is no
  // readable file.
  fp.dir.Write("sub/file.txt", "x");
  EXPECT_FALSE(FileExists(fp.files, "sub"));
  EXPECT_FALSE(FileExists(fp.files, ""));
}

TEST(FileExistsTest, UnreadableFileIsFalse) {
  // Permission bits do not stop root from reading, so the case cannot be set up then.
  if (geteuid() == 0) {
    GTEST_SKIP() << "root reads every file";
  }
  FakePlatform fp;
  fp.dir.Write("locked.txt", "secret");
  std::filesystem::permissions(fp.dir.Path("locked.txt"), std::filesystem::perms::none);
  EXPECT_FALSE(FileExists(fp.files, "locked.txt"));
}

TEST(FlushKeyboardTest, EmptyBufferReturnsAtOnce) {
  FakePlatform fp;
  FlushKeyboard(fp.keyboard);
  EXPECT_EQ(fp.keyboard.waiting(), 0u);
  EXPECT_EQ(fp.clock.waits(), 0);
}

// "b" is due at 1 s, after the flush. The later wait lasts 36 ticks, about 1.98 s, so by its end
// the key has arrived.
TEST(FlushKeyboardTest, ThrowsAwayWaitingKeysOnly) {
  FakePlatform fp;
  fp.keyboard.Press(Key{'a', 0});
  fp.keyboard.Press(kF1);
  fp.keyboard.PressAt(Seconds(1), Key{'b', 0});
  FlushKeyboard(fp.keyboard);
  EXPECT_EQ(fp.keyboard.waiting(), 0u);
  WaitSeconds(fp.clock, 2);
  ASSERT_EQ(fp.keyboard.waiting(), 1u);
  EXPECT_EQ(fp.keyboard.Peek()->code, 'b');
}

}  // namespace
}  // namespace tornelle
