#include "platform/linux/file_system_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <thread>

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

// Neither a FIFO nor a device is waited for or read from: every operation
// that opens a file refuses them at once, as it refuses a directory.
TEST_F(PosixFileSystemTest, OnlyRegularFilesAreOpened) {
  dir.Write("file", "x");
  ASSERT_EQ(mkdir(dir.Path("directory").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(dir.Path("fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink("/dev/zero", dir.Path("zero").c_str()), 0);
  struct Case {
    const char* name;
    FileKind kind;
  } cases[] = {{"file", FileKind::kRegular},
               {"directory", FileKind::kDirectory},
               {"fifo", FileKind::kOther},
               {"zero", FileKind::kOther},
               {"missing", FileKind::kMissing}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = dir.Path(c.name);
    const bool regular = c.kind == FileKind::kRegular;
    EXPECT_EQ(files.KindOf(name), c.kind);
    EXPECT_EQ(files.CanRead(name), regular);
    std::string contents;
    EXPECT_EQ(files.ReadFile(name, &contents, &error), regular);
    EXPECT_EQ(files.OpenForReading(name, &error) != nullptr, regular);
    if (c.kind == FileKind::kMissing) {
      continue;  // the rest would create it
    }
    EXPECT_EQ(files.Append(name, "line\r\n", &error), regular);
    EXPECT_EQ(files.OpenRecordFile(name, &error) != nullptr, regular);
    Rewrite how;
    EXPECT_FALSE(files.RewriteHead(name, "long enough?", &how, &error));  // "x" is too short
    if (!regular) {
      EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    }
  }
  EXPECT_EQ(files.KindOf(""), FileKind::kMissing);
  EXPECT_FALSE(files.CanRead(""));
  EXPECT_FALSE(dir.Exists("missing"));
}

TEST_F(PosixFileSystemTest, CanWriteWhatExists) {
  dir.Write("file", "x");
  EXPECT_TRUE(files.CanWrite(dir.Path("file")));
  EXPECT_TRUE(files.CanWrite(dir.path()));
  EXPECT_FALSE(files.CanWrite(dir.Path("missing")));
  EXPECT_FALSE(files.CanWrite(""));
  if (geteuid() != 0) {  // the superuser may write anything
    ASSERT_EQ(chmod(dir.Path("file").c_str(), 0444), 0);
    EXPECT_FALSE(files.CanWrite(dir.Path("file")));
  }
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

TEST_F(PosixFileSystemTest, AnInputFileIsReadInPiecesOrWholeBelowABound) {
  dir.Write("file", "0123456789");
  auto file = files.OpenForReading(dir.Path("file"), &error);
  ASSERT_TRUE(file) << error;
  std::string data;
  ASSERT_TRUE(file->ReadAt(4, 3, &data, &error));
  EXPECT_EQ(data, "456");
  ASSERT_TRUE(file->ReadAt(8, 100, &data, &error));
  EXPECT_EQ(data, "89");
  // A large block of a short file holds no more memory than the file.
  std::string block;
  ASSERT_TRUE(file->ReadAt(0, 65536, &block, &error));
  EXPECT_EQ(block, "0123456789");
  EXPECT_LT(block.capacity(), 4096u);
  ASSERT_TRUE(file->ReadAll(10, &data, &error));
  EXPECT_EQ(data, "0123456789");
  EXPECT_FALSE(file->ReadAll(9, &data, &error));
  EXPECT_NE(error.find("more than 9 bytes"), std::string::npos) << error;
}

// A read error after the first bytes of a record came: the record is not
// passed off as a short one at the end of the file. This process's memory,
// read through /proc at the end of a mapping, gives the bytes that are
// there and then EIO, as a failing disk does.
TEST_F(PosixFileSystemTest, AReadErrorInsideARecordIsAnError) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* mapped =
      mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  auto* bytes = static_cast<char*>(mapped);
  ASSERT_EQ(munmap(bytes + page, page), 0);  // nothing behind the first page
  std::memset(bytes + page - 60, 'r', 60);
  const uint64_t record_end = reinterpret_cast<uintptr_t>(bytes) + page;
  for (bool record_file : {true, false}) {
    SCOPED_TRACE(record_file ? "record file" : "input file");
    std::unique_ptr<InputFile> memory;
    if (record_file) {
      memory = files.OpenRecordFile("/proc/self/mem", &error);
    } else {
      memory = files.OpenForReading("/proc/self/mem", &error);
    }
    ASSERT_TRUE(memory) << error;
    std::string data;
    ASSERT_TRUE(memory->ReadAt(record_end - 60, 60, &data, &error)) << error;
    EXPECT_EQ(data, std::string(60, 'r'));
    EXPECT_FALSE(memory->ReadAt(record_end - 30, 60, &data, &error));
    EXPECT_EQ(error, "cannot read /proc/self/mem: Input/output error");
    EXPECT_EQ(data, "") << "no part of the record is passed on";
    // Read whole, it fails at once: nothing is mapped at its start.
    error.clear();
    EXPECT_FALSE(memory->ReadAll(1 << 20, &data, &error));
    EXPECT_EQ(error, "cannot read /proc/self/mem: Input/output error");
  }
  munmap(bytes, page);
}

size_t OpenDescriptorCount() {
  size_t count = 0;
  for (DIR* d = opendir("/proc/self/fd"); d != nullptr;) {
    if (readdir(d) == nullptr) {
      closedir(d);
      break;
    }
    ++count;
  }
  return count;
}

// Every operation, when it works and when it fails, leaves this process
// with the descriptors it had: a door runs long and a board longer.
TEST_F(PosixFileSystemTest, NoOperationLeavesADescriptorOpen) {
  dir.Write("file", std::string(120, 'x'));
  ASSERT_EQ(mkdir(dir.Path("subdir").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(dir.Path("fifo").c_str(), 0600), 0);
  const std::string names[] = {dir.Path("file"), dir.Path("FILE"),    dir.Path("subdir"),
                               dir.Path("fifo"), dir.Path("missing"), dir.Path("none/file")};
  const size_t before = OpenDescriptorCount();
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::string contents;
    bool existed = false;
    Rewrite how;
    files.Resolve(name);
    files.CanRead(name);
    files.KindOf(name);
    files.CanWrite(name);
    files.ReadFile(name, &contents, &error);
    if (auto input = files.OpenForReading(name, &error)) {
      input->ReadAll(1000, &contents, &error);
    }
    files.RewriteHead(name, "head", &how, &error);
    if (auto records = files.OpenRecordFile(name, &error)) {
      records->TryLockExclusive(&error);
      records->WriteAt(120, std::string(60, 'r'), &error);
      records->Truncate(120, &error);
      records->Unlock();
    }
    files.Append(name, "line\r\n", &error);
    files.CreateWith(name + ".new", "new", &existed, &error);
    files.CreateWith(name + ".new", "again", &existed, &error);
    EXPECT_EQ(OpenDescriptorCount(), before);
  }
}

TEST_F(PosixFileSystemTest, AppendCreatesAndExtends) {
  ASSERT_TRUE(files.Append(dir.Path("log"), "one\r\n", &error));
  ASSERT_TRUE(files.Append(dir.Path("log"), "two\r\n", &error));
  EXPECT_EQ(dir.Read("log"), "one\r\ntwo\r\n");
  EXPECT_FALSE(files.Append(dir.Path("nowhere/log"), "x", &error));
}

// At the file-size limit the kernel writes what fits and then refuses the
// rest: an append and a record are cut back to nothing, so no torn line or
// record is left, a new file (the log with its header block) is not
// created half, and what fits whole still goes in.
TEST_F(PosixFileSystemTest, WritesAtTheFileSizeLimitAreWholeOrAbsent) {
  dir.Write("log", "first line\r\n");  // 12 bytes
  dir.Write("dupes", std::string(60, 'r'));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);  // as the door does: a write beyond the limit fails
    PosixFileSystem child_files;
    const rlimit limit{100, 100};
    std::string child_error;
    bool ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    ok = ok && !child_files.Append(dir.Path("log"), std::string(95, 'x') + "\r\n", &child_error);
    ok = ok && child_files.Append(dir.Path("log"), "second\r\n", &child_error);
    auto dupes = child_files.OpenRecordFile(dir.Path("dupes"), &child_error);
    ok = ok && dupes && !dupes->WriteAt(60, std::string(60, 's'), &child_error);
    ok = ok && dupes->WriteAt(0, std::string(60, 'o'), &child_error);  // inside the limit
    bool existed = false;
    ok = ok && !child_files.CreateWith(dir.Path("new.log"), std::string(150, 'h'), &existed,
                                       &child_error);
    _exit(ok && !existed ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(dir.Read("log"), "first line\r\nsecond\r\n");
  EXPECT_EQ(dir.Read("dupes"), std::string(60, 'o'));
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"log", "dupes"}));  // no new.log, no copy
}

// A copy that cannot be written whole (here the file-size limit stops it
// in the tail) never replaces the drop file, and no copy is left beside
// it. The head is then written in place where the limit lets it through
// whole; where it would stop the head part-way, not a byte is written.
TEST_F(PosixFileSystemTest, RewriteHeadWhoseCopyIsCutShortWritesInPlaceWholeOrNotAtAll) {
  std::string tail;
  for (int i = 0; i < 8192; ++i) {
    tail += static_cast<char>('a' + i % 26);
  }
  const std::string old_head(476, 'o'), new_head(476, 'n');
  for (rlim_t limit : {rlim_t{4096}, rlim_t{400}}) {
    SCOPED_TRACE(limit);
    const bool fits = limit >= new_head.size();
    dir.Write("exitinfo.bbs", old_head + tail);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      signal(SIGXFSZ, SIG_IGN);
      PosixFileSystem child_files;
      const rlimit both{limit, limit};
      std::string child_error;
      Rewrite how;
      const bool ok =
          setrlimit(RLIMIT_FSIZE, &both) == 0 &&
          child_files.RewriteHead(dir.Path("exitinfo.bbs"), new_head, &how, &child_error) == fits &&
          !how.replaced && !how.why_in_place.empty() &&
          (fits || child_error.find("file-size limit") != std::string::npos);
      _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(dir.Read("exitinfo.bbs") == (fits ? new_head : old_head) + tail);
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"exitinfo.bbs"}));
  }
}

// Another node holding the log's lock holds the line off, for a few
// seconds at most; once it lets go, the line goes in.
TEST_F(PosixFileSystemTest, AppendWaitsForAnotherNodesLockABoundedTime) {
  PosixFileSystem impatient(std::chrono::milliseconds(100));
  dir.Write("log", "held\r\n");
  const int other = open(dir.Path("log").c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  flock lock{};
  lock.l_type = F_WRLCK;
  ASSERT_EQ(fcntl(other, F_OFD_SETLK, &lock), 0);
  EXPECT_FALSE(impatient.Append(dir.Path("log"), "dropped\r\n", &error));
  EXPECT_NE(error.find("locked"), std::string::npos) << error;
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    close(other);
  });
  EXPECT_TRUE(files.Append(dir.Path("log"), "written\r\n", &error)) << error;
  release.join();
  EXPECT_EQ(dir.Read("log"), "held\r\nwritten\r\n");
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

// Every file the door makes (the log with its header, a log line, a
// duplicate record) gets the mode the sysop's umask leaves of rw for all.
TEST_F(PosixFileSystemTest, NewFilesGetTheUsualMode) {
  const struct {
    const char* name;
    std::function<bool(PosixFileSystem&, const std::string&, std::string*)> make;
  } ways[] = {
      {"CreateWith",
       [](PosixFileSystem& fs, const std::string& path, std::string* error) {
         bool existed;
         return fs.CreateWith(path, "x", &existed, error);
       }},
      {"Append",
       [](PosixFileSystem& fs, const std::string& path, std::string* error) {
         return fs.Append(path, "x", error);
       }},
      {"OpenRecordFile",
       [](PosixFileSystem& fs, const std::string& path, std::string* error) {
         return fs.OpenRecordFile(path, error) != nullptr;
       }},
  };
  for (mode_t mask : {022, 002, 0}) {
    for (const auto& way : ways) {
      SCOPED_TRACE(std::string(way.name) + " under umask " + std::to_string(mask));
      const std::string path = dir.Path(std::string(way.name) + std::to_string(mask));
      const mode_t saved = umask(mask);
      const bool made = way.make(files, path, &error);
      umask(saved);
      ASSERT_TRUE(made) << error;
      struct stat st;
      ASSERT_EQ(stat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
    }
  }
}

TEST_F(PosixFileSystemTest, RewriteHeadNeedsAnExistingFileLongEnough) {
  Rewrite how;
  EXPECT_FALSE(files.RewriteHead(dir.Path("missing"), "x", &how, &error));
  EXPECT_NE(error.find("missing"), std::string::npos);
  EXPECT_TRUE(Entries(dir.path()).empty());
  dir.Write("short", "abc");
  EXPECT_FALSE(files.RewriteHead(dir.Path("short"), "abcd", &how, &error));
  EXPECT_EQ(dir.Read("short"), "abc");
}

// The tail is copied a block at a time and its holes stay holes: a drop
// file with a tail of gigabytes is rewritten in moments, in flat memory.
TEST_F(PosixFileSystemTest, RewriteHeadKeepsTheTailItsHolesAndTheFileMode) {
  const std::string name = dir.Path("drop");
  const uint64_t size = uint64_t{64} << 20;
  {
    dir.Write("drop", std::string(476, 'o') + "tail start");
    const int fd = open(name.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "tail end", 8, static_cast<off_t>(size - 8)), 8);
    close(fd);
    ASSERT_EQ(chmod(name.c_str(), 0604), 0);
  }
  Rewrite how;
  ASSERT_TRUE(files.RewriteHead(name, std::string(476, 'n'), &how, &error)) << error;
  EXPECT_TRUE(how.replaced) << how.why_in_place;
  struct stat st;
  ASSERT_EQ(stat(name.c_str(), &st), 0);
  EXPECT_EQ(static_cast<uint64_t>(st.st_size), size);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_LT(st.st_blocks * 512, 1 << 20) << "the hole was filled";
  auto file = files.OpenForReading(name, &error);
  ASSERT_TRUE(file);
  std::string data;
  ASSERT_TRUE(file->ReadAt(0, 486, &data, &error));
  EXPECT_EQ(data, std::string(476, 'n') + "tail start");
  ASSERT_TRUE(file->ReadAt(size - 16, 16, &data, &error));
  EXPECT_EQ(data, std::string(8, '\0') + "tail end");
}

// Owner and group are set on the copy before it takes the file's place;
// only the superuser can give a copy another user's ownership.
TEST_F(PosixFileSystemTest, RewriteHeadKeepsTheOwnerAndGroup) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "giving a file another owner needs root";
  }
  const std::string name = dir.Path("drop");
  dir.Write("drop", std::string(476, 'o'));
  ASSERT_EQ(chown(name.c_str(), 4321, 8765), 0);
  Rewrite how;
  ASSERT_TRUE(files.RewriteHead(name, std::string(476, 'n'), &how, &error)) << error;
  EXPECT_TRUE(how.replaced);
  struct stat st;
  ASSERT_EQ(stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 8765u);
}

TEST_F(PosixFileSystemTest, RewriteHeadRemovesOnlyStaleCopiesOfItsOwnFile) {
  dir.Write("drop", "old");
  dir.Write(".drop.tmp-AAAAAA", "killed writer");   // stale
  dir.Write(".drop.tmp-BBBBBB", "writer at work");  // recent
  dir.Write(".other.tmp-CCCCCC", "someone else's");
  dir.Write(".drop.tmp-toolong", "not our naming");
  SetAge(dir.Path(".drop.tmp-AAAAAA"), 3600);
  SetAge(dir.Path(".other.tmp-CCCCCC"), 3600);
  SetAge(dir.Path(".drop.tmp-toolong"), 3600);
  Rewrite how;
  ASSERT_TRUE(files.RewriteHead(dir.Path("drop"), "new", &how, &error)) << error;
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

TEST_F(PosixFileSystemTest, LastWrittenIsTheLocalTimeOfTheLastWrite) {
  dir.Write("tn.log", "x");
  tm local{};
  local.tm_year = 2025 - 1900;
  local.tm_mon = 11;
  local.tm_mday = 31;
  local.tm_hour = 23;
  local.tm_min = 58;
  local.tm_isdst = -1;
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = mktime(&local);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(utimensat(AT_FDCWD, dir.Path("tn.log").c_str(), times, 0), 0);
  EXPECT_EQ(files.LastWritten(dir.Path("tn.log")), (LocalTime{2025, 12, 31, 23, 58, 0}));
  EXPECT_EQ(files.LastWritten(dir.Path("missing")), std::nullopt);
}

TEST_F(PosixFileSystemTest, OpenForUpdateOpensOnlyAnExistingRegularFile) {
  EXPECT_EQ(files.OpenForUpdate(dir.Path("missing"), &error), nullptr);
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
  EXPECT_FALSE(dir.Exists("missing")) << "not created";
  EXPECT_EQ(files.OpenForUpdate(dir.path(), &error), nullptr) << "a directory";
  dir.Write("list", "line\r\n");
  auto file = files.OpenForUpdate(dir.Path("list"), &error);
  ASSERT_TRUE(file) << error;
  EXPECT_TRUE(file->WriteAt(6, "more", &error)) << error;
  EXPECT_EQ(dir.Read("list"), "line\r\nmore");
}

// The whole file goes at once, by a copy that keeps what the old file had
// and holds the lock from its first moment under the name; a link is kept
// as a link.
TEST_F(PosixFileSystemTest, ReplaceKeepsModeLinkAndLock) {
  dir.Write("real.dat", std::string(120, 'o'));
  ASSERT_EQ(chmod(dir.Path("real.dat").c_str(), 0640), 0);
  ASSERT_EQ(symlink("real.dat", dir.Path("dupes.dat").c_str()), 0);
  auto file = files.OpenRecordFile(dir.Path("dupes.dat"), &error);
  ASSERT_TRUE(file) << error;
  ASSERT_EQ(file->TryLockExclusive(&error), LockAttempt::kTaken) << error;
  ASSERT_TRUE(file->Replace(std::string(60, 'n'), &error)) << error;
  EXPECT_EQ(dir.Read("dupes.dat"), std::string(60, 'n'));
  struct stat st;
  ASSERT_EQ(lstat(dir.Path("dupes.dat").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(dir.Path("real.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"dupes.dat", "real.dat"}));
  auto other = files.OpenRecordFile(dir.Path("dupes.dat"), &error);
  EXPECT_EQ(other->TryLockShared(&error), LockAttempt::kHeldElsewhere) << "still locked";
  // The object stands for the new file.
  ASSERT_TRUE(file->WriteAt(60, "tail", &error)) << error;
  EXPECT_EQ(dir.Read("real.dat"), std::string(60, 'n') + "tail");
}

TEST_F(PosixFileSystemTest, AReplaceThatCannotBeMadeChangesNothing) {
  dir.Write("dupes.dat", "old");
  ASSERT_EQ(link(dir.Path("dupes.dat").c_str(), dir.Path("other-link").c_str()), 0);
  auto file = files.OpenForUpdate(dir.Path("dupes.dat"), &error);
  ASSERT_TRUE(file) << error;
  ASSERT_EQ(file->TryLockExclusive(&error), LockAttempt::kTaken);
  EXPECT_FALSE(file->Replace("new", &error));
  EXPECT_NE(error.find("other links"), std::string::npos) << error;
  EXPECT_EQ(dir.Read("dupes.dat"), "old");
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"dupes.dat", "other-link"}));
}

// Whoever waited for the lock while the file was replaced gets the lock of
// the new file, and reads, writes and appends there: nothing goes into the
// old file, which nobody will read again.
TEST_F(PosixFileSystemTest, ALockAwaitedDuringAReplaceFollowsTheName) {
  const std::string name = dir.Path("dupes.dat");
  dir.Write("dupes.dat", "old");
  auto replacer = files.OpenForUpdate(name, &error);
  auto waiter = files.OpenRecordFile(name, &error);
  ASSERT_TRUE(replacer && waiter) << error;
  ASSERT_EQ(replacer->TryLockExclusive(&error), LockAttempt::kTaken);
  EXPECT_EQ(waiter->TryLockExclusive(&error), LockAttempt::kHeldElsewhere);
  bool appended = false;
  std::thread appender([&] {
    std::string append_error;
    appended = files.Append(name, "+line", &append_error);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the append waits
  ASSERT_TRUE(replacer->Replace("new", &error)) << error;
  EXPECT_EQ(waiter->TryLockExclusive(&error), LockAttempt::kHeldElsewhere) << "the new file's";
  replacer.reset();
  appender.join();
  EXPECT_TRUE(appended);
  ASSERT_EQ(waiter->TryLockExclusive(&error), LockAttempt::kTaken) << error;
  std::string data;
  ASSERT_TRUE(waiter->ReadAt(0, 100, &data, &error));
  EXPECT_EQ(data, "new+line");
  ASSERT_TRUE(waiter->WriteAt(8, "!", &error));
  EXPECT_EQ(dir.Read("dupes.dat"), "new+line!");
}

// A writer killed at any moment of RewriteHead leaves the old or the new
// contents whole, never a mixture or a shorter file.
TEST(PosixFileSystemCrashTest, ReplaceKilledAtAnyMomentLeavesOldOrNewContents) {
  TempDir dir;
  PosixFileSystem files;
  const std::string name = dir.Path("EXITINFO.BBS");
  const std::string first = std::string(476, 'a') + std::string(size_t{80} * 1024, 't');
  const std::string second = std::string(476, 'r') + std::string(size_t{80} * 1024, 't');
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
      Rewrite how;
      for (long i = 0;; ++i) {
        const std::string& head = i % 2 ? after : next;
        child_files.RewriteHead(name, std::string_view(head).substr(0, 476), &how, &child_error);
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
