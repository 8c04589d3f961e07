#include "platform/linux/file_system_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <set>

#include "platform/testing/fake_platform.h"

namespace tornelle {
namespace {

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = opendir(dir.c_str());
  while (dirent* entry = readdir(d)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") {
      names.insert(name);
    }
  }
  closedir(d);
  return names;
}

void SetAge(const std::string& path, time_t seconds) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = time(nullptr) - seconds;
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class PosixFileSystemTest : public ::testing::Test {
 protected:
  TempDir dir;
  PosixFileSystem files;
  std::string error;
};

TEST_F(PosixFileSystemTest, ResolveFindsAnotherCaseOnlyWhenTheNameAsWrittenIsMissing) {
  dir.Write("EXITINFO.BBS", "x");
  dir.Write("node1/Drop.Bbs", "x");
  dir.Write("both/tn.log", "x");
  dir.Write("both/TN.LOG", "x");
  struct Case {
    std::string name, resolved;
  } cases[] = {
      {"EXITINFO.BBS", "EXITINFO.BBS"},  // exact
      {"exitinfo.bbs", "EXITINFO.BBS"},  // other case
      {"ExitInfo.Bbs", "EXITINFO.BBS"},
      {"missing.bbs", "missing.bbs"},        // none: the name as written
      {"node1/drop.bbs", "node1/Drop.Bbs"},  // in a subdirectory
      {"nowhere/drop.bbs", "nowhere/drop.bbs"},
      {"both/tn.log", "both/tn.log"},  // exact wins over other cases
  };
  for (const Case& c : cases) {
    EXPECT_EQ(files.Resolve(dir.Path(c.name)), dir.Path(c.resolved)) << c.name;
  }
  EXPECT_EQ(files.Resolve(""), "");
}

TEST_F(PosixFileSystemTest, CanReadOnlyReadableFiles) {
  dir.Write("file", "x");
  mkdir(dir.Path("directory").c_str(), 0755);
  EXPECT_TRUE(files.CanRead(dir.Path("file")));
  EXPECT_FALSE(files.CanRead(dir.Path("directory")));
  EXPECT_FALSE(files.CanRead(dir.Path("missing")));
  EXPECT_FALSE(files.CanRead(""));
  EXPECT_FALSE(dir.Exists("missing"));
}

TEST_F(PosixFileSystemTest, IsDirectoryOnlyForDirectories) {
  dir.Write("file", "x");
  mkdir(dir.Path("directory").c_str(), 0755);
  EXPECT_TRUE(files.IsDirectory(dir.Path("directory")));
  EXPECT_TRUE(files.IsDirectory(dir.path()));
  EXPECT_FALSE(files.IsDirectory(dir.Path("file")));
  EXPECT_FALSE(files.IsDirectory(dir.Path("missing")));
  EXPECT_FALSE(files.IsDirectory(""));
}

TEST_F(PosixFileSystemTest, ReadFileGivesEveryByteOrAnError) {
  std::string binary("a\0b\r\n\xff", 6);
  dir.Write("file", binary);
  std::string contents;
  ASSERT_TRUE(files.ReadFile(dir.Path("file"), &contents, &error));
  EXPECT_EQ(contents, binary);
  EXPECT_FALSE(files.ReadFile(dir.Path("missing"), &contents, &error));
  EXPECT_NE(error.find("missing"), std::string::npos);
}

TEST_F(PosixFileSystemTest, AppendCreatesAndExtends) {
  ASSERT_TRUE(files.Append(dir.Path("log"), "one\r\n", &error));
  ASSERT_TRUE(files.Append(dir.Path("log"), "two\r\n", &error));
  EXPECT_EQ(dir.Read("log"), "one\r\ntwo\r\n");
  EXPECT_FALSE(files.Append(dir.Path("nowhere/log"), "x", &error));
}

TEST_F(PosixFileSystemTest, CreateWithMakesOnlyNewFiles) {
  bool existed = true;
  ASSERT_TRUE(files.CreateWith(dir.Path("new"), "contents", &existed, &error));
  EXPECT_FALSE(existed);
  EXPECT_EQ(dir.Read("new"), "contents");

  EXPECT_FALSE(files.CreateWith(dir.Path("new"), "other", &existed, &error));
  EXPECT_TRUE(existed);
  EXPECT_EQ(dir.Read("new"), "contents");

  EXPECT_FALSE(files.CreateWith(dir.Path("nowhere/new"), "x", &existed, &error));
  EXPECT_FALSE(existed);
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"new"}));  // no copies left
}

TEST_F(PosixFileSystemTest, CreateWithGivesTheUsualMode) {
  mode_t mask = umask(022);
  bool existed;
  ASSERT_TRUE(files.CreateWith(dir.Path("new"), "x", &existed, &error));
  umask(mask);
  struct stat st;
  ASSERT_EQ(stat(dir.Path("new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(PosixFileSystemTest, ReplaceAtomicallyNeedsAnExistingFile) {
  EXPECT_FALSE(files.ReplaceAtomically(dir.Path("missing"), "x", &error));
  EXPECT_NE(error.find("missing"), std::string::npos);
  EXPECT_TRUE(Entries(dir.path()).empty());
}

TEST_F(PosixFileSystemTest, ReplaceAtomicallyRemovesOnlyStaleCopiesOfItsOwnFile) {
  dir.Write("drop", "old");
  dir.Write(".drop.tmp-AAAAAA", "killed writer");   // stale
  dir.Write(".drop.tmp-BBBBBB", "writer at work");  // recent
  dir.Write(".other.tmp-CCCCCC", "someone else's");
  dir.Write(".drop.tmp-toolong", "not our naming");
  SetAge(dir.Path(".drop.tmp-AAAAAA"), 3600);
  SetAge(dir.Path(".other.tmp-CCCCCC"), 3600);
  SetAge(dir.Path(".drop.tmp-toolong"), 3600);
  ASSERT_TRUE(files.ReplaceAtomically(dir.Path("drop"), "new", &error)) << error;
  EXPECT_EQ(dir.Read("drop"), "new");
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"drop", ".drop.tmp-BBBBBB",
                                                        ".other.tmp-CCCCCC", ".drop.tmp-toolong"}));
}

TEST_F(PosixFileSystemTest, LocksOfTwoOpensConflictAndNeverWait) {
  const std::string name = dir.Path("dupes.dat");
  auto holder = files.OpenRecordFile(name, &error);
  auto other = files.OpenRecordFile(name, &error);
  ASSERT_TRUE(holder && other) << error;
  ASSERT_EQ(holder->TryLockExclusive(&error), LockAttempt::kTaken) << error;
  EXPECT_EQ(other->TryLockShared(&error), LockAttempt::kHeldElsewhere);
  EXPECT_EQ(other->TryLockExclusive(&error), LockAttempt::kHeldElsewhere);
  holder->Unlock();
  ASSERT_EQ(holder->TryLockShared(&error), LockAttempt::kTaken);
  EXPECT_EQ(other->TryLockShared(&error), LockAttempt::kTaken) << "readers share";
  EXPECT_EQ(other->TryLockExclusive(&error), LockAttempt::kHeldElsewhere);
  // Closing a third open of the file takes nobody's lock away.
  files.OpenRecordFile(name, &error).reset();
  holder->Unlock();
  other->Unlock();
  EXPECT_EQ(other->TryLockExclusive(&error), LockAttempt::kTaken);
}

TEST_F(PosixFileSystemTest, ClassicLockOfAnotherProgramHoldsTheRecordFile) {
  const std::string name = dir.Path("dupes.dat");
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int fd = open(name.c_str(), O_RDWR | O_CREAT, 0666);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    bool ok = fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 && write(ready[1], "x", 1) == 1;
    char go;
    ok = ok && read(done[0], &go, 1) == 1;
    _exit(ok ? 0 : 1);
  }
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  auto file = files.OpenRecordFile(name, &error);
  ASSERT_TRUE(file) << error;
  EXPECT_EQ(file->TryLockShared(&error), LockAttempt::kHeldElsewhere);
  ASSERT_EQ(write(done[1], "x", 1), 1);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(file->TryLockShared(&error), LockAttempt::kTaken);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) {
    close(fd);
  }
}

TEST_F(PosixFileSystemTest, RecordFileWritesAndIsCutBack) {
  auto file = files.OpenRecordFile(dir.Path("dupes.dat"), &error);
  ASSERT_TRUE(file) << error;
  ASSERT_TRUE(file->WriteAt(0, "first", &error)) << error;
  ASSERT_TRUE(file->WriteAt(8, "torn", &error)) << error;
  std::string data = "a buffer longer than the file";
  ASSERT_TRUE(file->ReadAt(0, 64, &data, &error));
  EXPECT_EQ(data, std::string("first\0\0\0torn", 12));
  ASSERT_TRUE(file->Truncate(5, &error)) << error;
  EXPECT_EQ(dir.Read("dupes.dat"), "first");
}

TEST_F(PosixFileSystemTest, ReadInBlocksHandsOverEveryByteOnceAndCanStop) {
  std::string contents;
  for (int i = 0; i < 1000; ++i) {
    contents += std::to_string(i) + "\r\n";
  }
  dir.Write("bad.lst", contents);
  std::string seen;
  size_t largest = 0;
  ASSERT_TRUE(files.ReadInBlocks(
      dir.Path("bad.lst"), 100,
      [&](std::string_view block) {
        seen += block;
        largest = std::max(largest, block.size());
        return true;
      },
      &error))
      << error;
  EXPECT_EQ(seen, contents);
  EXPECT_EQ(largest, 100u);
  int blocks = 0;
  ASSERT_TRUE(files.ReadInBlocks(
      dir.Path("bad.lst"), 100, [&](std::string_view) { return ++blocks < 2; }, &error));
  EXPECT_EQ(blocks, 2);
  EXPECT_FALSE(files.ReadInBlocks(
      dir.Path("missing"), 100, [](std::string_view) { return true; }, &error));
}

TEST_F(PosixFileSystemTest, ReadInBlocksRefusesWhatIsNotARegularFileAtOnce) {
  const std::string fifo = dir.Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  for (const std::string& name : {fifo, dir.path(), std::string("/dev/zero")}) {
    bool called = false;
    EXPECT_FALSE(files.ReadInBlocks(
        name, 100, [&](std::string_view) { return called = true; }, &error))
        << name;
    EXPECT_FALSE(called) << name;
  }
}

// A writer killed at any moment of ReplaceAtomically leaves the old or the
// new contents whole, never a mixture or a shorter file.
TEST(PosixFileSystemCrashTest, ReplaceKilledAtAnyMomentLeavesOldOrNewContents) {
  TempDir dir;
  PosixFileSystem files;
  const std::string name = dir.Path("EXITINFO.BBS");
  const std::string first(size_t{48} * 1024, 'a');
  const std::string second = std::string(476, 'r') + std::string(size_t{80} * 1024, 'b');
  dir.Write("EXITINFO.BBS", first);
  std::mt19937 random(20261220);
  std::uniform_int_distribution<int> delay_us(0, 2000);
  int flips = 0;
  std::string on_disk = first;
  for (int kill_number = 0; kill_number < 200; ++kill_number) {
    // Each writer starts with the contents not on disk, then alternates.
    const std::string& next = on_disk == first ? second : first;
    const std::string& after = on_disk == first ? first : second;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      PosixFileSystem child_files;
      std::string child_error;
      for (long i = 0;; ++i) {
        child_files.ReplaceAtomically(name, i % 2 ? after : next, &child_error);
      }
    }
    usleep(static_cast<useconds_t>(delay_us(random)));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::string now = dir.Read("EXITINFO.BBS");
    ASSERT_TRUE(now == first || now == second)
        << "after kill " << kill_number << ": " << now.size() << " bytes";
    if (now != on_disk) {
      ++flips;
    }
    on_disk = now;
  }
  // Killed writers leave at most their temporary copies, named as ours.
  for (const std::string& entry : Entries(dir.path())) {
    if (entry == "EXITINFO.BBS") {
      continue;
    }
    EXPECT_EQ(entry.rfind(".EXITINFO.BBS.tmp-", 0), 0u) << entry;
    EXPECT_EQ(entry.size(), std::string(".EXITINFO.BBS.tmp-XXXXXX").size()) << entry;
  }
  RecordProperty("flips", flips);
}

}  // namespace
}  // namespace tornelle
