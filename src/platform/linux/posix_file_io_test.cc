#include "platform/linux/posix_file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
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

// A write over a file's bytes that stops part-way (here at the file-size
// limit, 400 bytes into a 476-byte head) puts back what it wrote: the file
// reads as before, and the reason says so.
TEST(WriteOverTest, AWriteCutShortIsTakenBack) {
  TempDir dir;
  std::string before;
  for (int i = 0; i < 600; ++i) {
    before += static_cast<char>('a' + i % 26);
  }
  dir.Write("exitinfo.bbs", before);
  const std::string path = dir.Path("exitinfo.bbs");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{400, 400};
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    std::string error;
    const bool ok =
        fd >= 0 && setrlimit(RLIMIT_FSIZE, &limit) == 0 &&
        !WriteOver(fd, std::string(476, 'n'), 0, path, &error) &&
        error.find("File too large; the bytes written were put back") != std::string::npos &&
        WriteOver(fd, std::string(300, 'n'), 50, path, &error);
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(dir.Read("exitinfo.bbs"),
            before.substr(0, 50) + std::string(300, 'n') + before.substr(350));
}

}  // namespace
}  // namespace tornelle
