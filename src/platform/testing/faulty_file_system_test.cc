/*
 * Sets faults over a temporary directory and checks both sides of each: the chosen call fails with
 * the right errno or text, and the files on disk show whether the wrapped file system was reached.
 * The fixture stacks a FaultyFileSystem on a PosixFileSystem and uses TempDir to prepare files and
 * read them back without passing through the faults.
 */
#include "platform/testing/faulty_file_system.h"

#include <gtest/gtest.h>

#include "platform/testing/fake_platform.h"

namespace tornelle {
namespace {

class FaultyFileSystemTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) { return dir.Path(name); }

  TempDir dir;
  PosixFileSystem posix;
  // Declared after posix because it is built from a reference to it.
  FaultyFileSystem files{posix};
  std::string error;
};

TEST_F(FaultyFileSystemTest, FailsOnlyTheNamedOperationOnTheNamedFile) {
  dir.Write("drop.bbs", "old");
  dir.Write("other.bbs", "old");
  files.Fail(FileOp::kRewriteHead, "drop.bbs", FailWith(EACCES));
  Rewrite how;
  EXPECT_FALSE(files.RewriteHead(Path("drop.bbs"), "new", &how, &error));  // a path's last part
  EXPECT_EQ(errno, EACCES);
  EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
  EXPECT_EQ(dir.Read("drop.bbs"), "old");
  EXPECT_TRUE(files.RewriteHead(Path("other.bbs"), "new", &how, &error));
  EXPECT_TRUE(files.Append(Path("drop.bbs"), "+", &error));
  EXPECT_EQ(dir.Read("drop.bbs"), "old+");
  EXPECT_EQ(files.failures(FileOp::kRewriteHead), 1);
  // The append went through, and only calls failed by a fault are counted.
  EXPECT_EQ(files.failures(FileOp::kAppend), 0);
}

TEST_F(FaultyFileSystemTest, ANameMatchesWholePartsOnly) {
  dir.Write("xdrop.bbs", "old");
  files.Fail(FileOp::kReadFile, "drop.bbs");
  std::string contents;
  EXPECT_TRUE(files.ReadFile(Path("xdrop.bbs"), &contents, &error));
}

TEST_F(FaultyFileSystemTest, OpeningAndReadingForReadingCanFail) {
  dir.Write("goodbye.txt", "text");
  files.Fail(FileOp::kInputRead, "goodbye.txt", FailWith(EIO));
  auto file = files.OpenForReading(Path("goodbye.txt"), &error);
  // Opening works because only kInputRead was set; the fault waits for ReadAt, and Size has none.
  ASSERT_TRUE(file) << error;
  uint64_t size = 0;
  EXPECT_TRUE(file->Size(&size, &error));
  EXPECT_EQ(size, 4u);
  std::string data;
  EXPECT_FALSE(file->ReadAt(0, 4, &data, &error));
  EXPECT_EQ(errno, EIO);

  files.Fail(FileOp::kOpenForReading, "goodbye.txt");
  EXPECT_EQ(files.OpenForReading(Path("goodbye.txt"), &error), nullptr);
}

TEST_F(FaultyFileSystemTest, AFaultCanWearOff) {
  FileFault fault = FailWith(ENOSPC);
  // Two appends take the count from 2 to 0; the third reaches the disk, so the file holds only
  // "3".
  fault.times = 2;
  fault.reason = "disk full";
  files.Fail(FileOp::kAppend, "log", fault);
  EXPECT_FALSE(files.Append(Path("log"), "1", &error));
  EXPECT_EQ(error, "disk full");
  EXPECT_FALSE(files.Append(Path("log"), "2", &error));
  EXPECT_TRUE(files.Append(Path("log"), "3", &error));
  EXPECT_EQ(dir.Read("log"), "3");
  EXPECT_EQ(files.failures(FileOp::kAppend), 2);
}

TEST_F(FaultyFileSystemTest, RecordFileOperationsAndCreationCanFail) {
  FileFault held = FailWith(EAGAIN);
  held.times = 1;
  // Both faults are on locking: the first is spent by the shared attempt and gives kHeldElsewhere,
  // then the second, with the default EIO, gives kFailed.
  files.Fail(FileOp::kRecordLock, "dupes", held);
  files.Fail(FileOp::kRecordLock, "dupes");
  files.Fail(FileOp::kRecordRead, "dupes");
  auto file = files.OpenRecordFile(Path("dupes"), &error);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->TryLockShared(&error), LockAttempt::kHeldElsewhere);
  EXPECT_EQ(file->TryLockExclusive(&error), LockAttempt::kFailed);
  std::string data;
  EXPECT_FALSE(file->ReadAt(0, 1, &data, &error));
  EXPECT_TRUE(file->WriteAt(0, "ok", &error));

  files.Fail(FileOp::kOpenRecordFile, "bad");
  EXPECT_EQ(files.OpenRecordFile(Path("bad"), &error), nullptr);
  // The fault comes before the wrapped open, so no file is created.
  EXPECT_FALSE(dir.Exists("bad"));

  bool existed = false;
  files.Fail(FileOp::kCreateWith, "new", FailWith(EEXIST));
  EXPECT_FALSE(files.CreateWith(Path("new"), "x", &existed, &error));
  EXPECT_TRUE(existed);
  EXPECT_FALSE(dir.Exists("new"));
}

}  // namespace
}  // namespace tornelle
