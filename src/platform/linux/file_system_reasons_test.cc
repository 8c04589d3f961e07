// The reasons a failed file operation gives, word for word: the sysop reads
// them in the log and on the screen, and acts on them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/linux/file_system_posix.h"
#include "platform/testing/fake_platform.h"

namespace tornelle {
namespace {

class FileReasonsTest : public ::testing::Test {
 protected:
  TempDir dir;
  PosixFileSystem files;
  std::string error;
};

// The name was removed or replaced by a directory while the file was open.
TEST_F(FileReasonsTest, AReplaceWhoseNameIsGoneOrADirectory) {
  dir.Write("drop", "old");
  auto file = files.OpenForUpdate(dir.Path("drop"), &error);
  ASSERT_NE(file, nullptr) << error;
  ASSERT_EQ(unlink(dir.Path("drop").c_str()), 0);
  EXPECT_FALSE(file->Replace("new", &error));
  EXPECT_EQ(error, "cannot find " + dir.Path("drop") + ": No such file or directory");

  ASSERT_EQ(mkdir(dir.Path("drop").c_str(), 0755), 0);
  EXPECT_FALSE(file->Replace("new", &error));
  EXPECT_EQ(error, dir.Path("drop") +
                       " cannot be replaced: the copy could not replace it: Is a directory");
}

// Under a file-size limit (ulimit -f), in a child that has one.
TEST_F(FileReasonsTest, WritesAndCutsBeyondTheFileSizeLimit) {
  dir.Write("dupes", std::string(60, 'r'));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{100, RLIM_INFINITY};
    std::string reasons, why;
    auto dupes = files.OpenRecordFile(dir.Path("dupes"), &why);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || !dupes) {
      _exit(1);
    }
    dupes->WriteAt(90, std::string(60, 's'), &why);
    reasons += why + "\n";
    dupes->Truncate(200, &why);
    reasons += why + "\n";
    limit.rlim_cur = RLIM_INFINITY;  // the reasons are longer than the limit
    setrlimit(RLIMIT_FSIZE, &limit);
    std::ofstream(dir.Path("reasons")) << reasons;
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string name = dir.Path("dupes");
  EXPECT_EQ(dir.Read("reasons"), "cannot write " + name + ": File too large\n" +
                                     "cannot cut back " + name + ": File too large\n");
}

}  // namespace
}  // namespace tornelle
