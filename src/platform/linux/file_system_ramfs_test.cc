// Appends on a file system that cannot reserve room (ramfs has no
// fallocate): the reservation is left out, the append is not refused. In a
// child with a mount namespace of its own, so the mount ends with it.
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/linux/file_system_posix.h"

namespace tornelle {
namespace {

enum ChildExit { kAppended = 0, kFailed = 1, kNoMount = 2 };

TEST(PosixFileSystemWithoutFallocateTest, AppendsWhereNoRoomCanBeReserved) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "mounting a ramfs needs root";
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string dir = ::testing::TempDir() + "tornelle_ramfs_XXXXXX";
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mkdtemp(dir.data()) == nullptr) {
      _exit(kNoMount);
    }
    if (mount("ramfs", dir.c_str(), "ramfs", 0, nullptr) != 0) {
      rmdir(dir.c_str());
      _exit(kNoMount);
    }
    PosixFileSystem files;
    std::string error, contents;
    const std::string log = dir + "/log";
    const bool ok = files.Append(log, "one\r\n", &error) && files.Append(log, "two\r\n", &error) &&
                    files.ReadFile(log, &contents, &error) && contents == "one\r\ntwo\r\n";
    umount(dir.c_str());
    rmdir(dir.c_str());
    _exit(ok ? kAppended : kFailed);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kNoMount) {
    GTEST_SKIP() << "no ramfs could be mounted here";
  }
  EXPECT_EQ(WEXITSTATUS(status), kAppended);
}

}  // namespace
}  // namespace tornelle
