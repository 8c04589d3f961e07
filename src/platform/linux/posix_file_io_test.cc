#include "platform/linux/posix_file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/testing/fake_platform.h"

namespace tornelle {
namespace {

// A lock try never waits: it is had, it is held by another open of the
// file, or it fails with its reason (a write lock on a file open only for
// reading), and only that last is an error.
TEST(TryLockOnceTest, IsHadHeldElsewhereOrAnErrorWithItsReason) {
  TempDir dir;
  dir.Write("users.dup", "record");
  const std::string path = dir.Path("users.dup");
  const int reader = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const int writer = open(path.c_str(), O_RDWR | O_CLOEXEC);
  const int other = open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_GE(writer, 0);
  ASSERT_GE(other, 0);
  bool held_elsewhere = true;
  std::string error;

  EXPECT_FALSE(TryLockOnce(reader, F_WRLCK, &held_elsewhere, path, &error));
  EXPECT_FALSE(held_elsewhere);
  EXPECT_EQ(error, "cannot lock " + path + ": Bad file descriptor");

  error.clear();
  EXPECT_TRUE(TryLockOnce(writer, F_WRLCK, &held_elsewhere, path, &error)) << error;
  EXPECT_FALSE(held_elsewhere);
  EXPECT_FALSE(TryLockOnce(other, F_RDLCK, &held_elsewhere, path, &error));
  EXPECT_TRUE(held_elsewhere);
  EXPECT_EQ(error, "") << "a lock in the way is no error";

  UnlockFile(writer);
  EXPECT_TRUE(TryLockOnce(other, F_RDLCK, &held_elsewhere, path, &error)) << error;
  for (int fd : {reader, writer, other}) {
    close(fd);
  }
}

}  // namespace
}  // namespace tornelle
