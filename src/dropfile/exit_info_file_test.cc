/*
 * Checks reading and writing back the drop file's first record against real files in a temporary
 * directory, with links, a FIFO and a device among them. A typical test writes a fixture, loads it
 * with ReadExitInfo, changes a field in the run's ExitInfo, hands that to WriteExitInfo and
 * compares the bytes on disk. Calls whose ending matters go through EndingOf, which gives -1 when
 * the body returns normally and otherwise the exit code. A failing rewrite and a stop in mid-write
 * are brought in by file systems wrapped around the fake one.
 */
#include "dropfile/exit_info_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/testing/fake_platform.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/forwarding_file_system.h"
#include "run/ending.h"
#include "testing/ending_of.h"

namespace tornelle {
namespace {

// The bytes of a file under tests/data, read in binary so that no line end is translated. A file
// that cannot be opened gives an empty string and no error, so a missing fixture shows only in the
// checks that follow.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(TORNELLE_SOURCE_DIR) + "/tests/data/" + name, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

constexpr char kOpenFailure[] = "\r\nCould not open exitinfo.bbs - aborting run.\r\n";

// `text` with the line breaks that wrap a long reason made blanks again.
std::string Unwrapped(std::string text) {
  // The search goes on from the blank just put in, which cannot begin another match, so one pass
  // replaces every CR LF.
  for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) {
    text.replace(at, 2, " ");
  }
  return text;
}

// A run on the fake platform whose files go through a FaultyFileSystem.
class ExitInfoFileTest : public ::testing::Test {
 protected:
  // With an empty LOGPATH WriteLog refuses its line, and the log checks would have nothing to
  // read.
  ExitInfoFileTest() { run.Config.LOGPATH = "tn.log"; }

  // Each member is built from those above it, so this order has to stay: files wraps fake.files,
  // platform takes files in its place, and run works on platform.
  FakePlatform fake;
  FaultyFileSystem files{fake.files};
  Platform platform{fake.clock, files, fake.ports, fake.keyboard, fake.display, fake.system};
  tornelle::Run run{platform};
};

TEST_F(ExitInfoFileTest, ReadsRecordOneOfTheFile) {
  // This fixture has more data behind the record; only the first 476 bytes may reach ExitInfo.
  fake.dir.Write("exitinfo.bbs", Fixture("exitinfo_tail.bin"));
  EXPECT_EQ(EndingOf(run, [&] { run.ExitInfo = ReadExitInfo(run.Platform.files, run.Config); }),
            -1);
  EXPECT_EQ(run.ExitInfo.Image(), Fixture("exitinfo_record.bin"));
}

TEST_F(ExitInfoFileTest, MissingOrShortFileEndsTheRunWithCodeOne) {
  struct Case {
    const char* what;
    // Puts the directory into the state under test before the file is read.
    std::function<void(TempDir&)> prepare;
    std::string reason;  // after the notice, its line breaks made blanks
  } cases[] = {
      {"missing", [](TempDir&) {}, "exitinfo.bbs: No such file or directory"},
      {"one byte short",
       [](TempDir& d) { d.Write("exitinfo.bbs", Fixture("exitinfo_record.bin").substr(0, 475)); },
       "exitinfo.bbs is shorter than one record: 475 of 476 bytes"},
      {"empty", [](TempDir& d) { d.Write("exitinfo.bbs", ""); },
       "exitinfo.bbs is shorter than one record: 0 of 476 bytes"},
      {"a directory", [](TempDir& d) { mkdir(d.Path("exitinfo.bbs").c_str(), 0755); },
       "exitinfo.bbs: it is a directory, not a regular file"},
      // Neither is waited for nor read from.
      {"a FIFO", [](TempDir& d) { mkfifo(d.Path("exitinfo.bbs").c_str(), 0644); },
       "exitinfo.bbs: it is a FIFO, not a regular file"},
      {"a device", [](TempDir& d) { symlink("/dev/zero", d.Path("exitinfo.bbs").c_str()); },
       "exitinfo.bbs: it is a device, not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A platform and directory for each case, so that no file or log line of an earlier case is
    // found.
    FakePlatform other;
    tornelle::Run fresh(other.platform());
    fresh.Config.LOGPATH = "tn.log";
    c.prepare(other.dir);
    // Only a regular file is read here: reading a FIFO without a writer would block, and /dev/zero
    // has no end. The check follows the link to the device, so that case counts as not regular.
    const bool regular = std::filesystem::is_regular_file(other.dir.Path("exitinfo.bbs"));
    const std::string before = regular ? other.dir.Read("exitinfo.bbs") : "";
    EXPECT_EQ(
        EndingOf(fresh, [&] { fresh.ExitInfo = ReadExitInfo(fresh.Platform.files, fresh.Config); }),
        kExitFileMissing);
    EXPECT_NE(other.display.stream.find(kOpenFailure), std::string::npos);
    EXPECT_NE(Unwrapped(other.display.stream).find(c.reason), std::string::npos)
        << other.display.stream;
    std::string log = other.dir.Read("tn.log");
    // The line ends behind the dash, without a name, since no record was loaded.
    EXPECT_NE(log.find(" *TN* - ABORTED       - \r\n"), std::string::npos);
    EXPECT_NE(log.find(" *TN* - ERR : exitinfo.bbs\r\n"), std::string::npos);
    if (regular) {
      EXPECT_EQ(other.dir.Read("exitinfo.bbs"), before);  // never padded or grown
    }
  }
}

TEST_F(ExitInfoFileTest, WriteBackKeepsTheTailAndChangesOnlyTheSetBytes) {
  const std::string original = Fixture("exitinfo_tail.bin");
  fake.dir.Write("exitinfo.bbs", original);
  run.ExitInfo = ReadExitInfo(run.Platform.files, run.Config);
  run.ExitInfo.SetSecurityLevel(50);
  EXPECT_EQ(EndingOf(run,
                     [&] {
                       WriteExitInfo(run.Platform.files, run.Platform.system, run.Config,
                                     run.ExitInfo);
                     }),
            -1);
  const std::string after = fake.dir.Read("exitinfo.bbs");
  // Has to hold before the loop, which indexes both strings up to the size of the original.
  ASSERT_EQ(after.size(), original.size());
  for (size_t i = 0; i < original.size(); ++i) {
    // Offsets 373 and 374, counted from 0, hold the security level as a word with the low byte
    // first: 50 is stored as 50, 0.
    if (i == 373 || i == 374) {
      continue;
    }
    ASSERT_EQ(after[i], original[i]) << "byte " << i;
  }
  EXPECT_EQ(after[373], 50);
  EXPECT_EQ(after[374], 0);
}

TEST_F(ExitInfoFileTest, WriteBackTakesTheTailTheFileHoldsNow) {
  std::string original = Fixture("exitinfo_tail.bin");
  fake.dir.Write("exitinfo.bbs", original);
  run.ExitInfo = ReadExitInfo(run.Platform.files, run.Config);
  // The board (or anyone) changed the tail while the door ran.
  std::string changed = original.substr(0, 476) + "a new tail";
  // Record one stays the same and only the tail differs, so a tail remembered from the first read
  // would show up in the comparison.
  fake.dir.Write("exitinfo.bbs", changed);
  run.ExitInfo.SetTimeLimit(90);
  // Called without EndingOf: an ending would leave the test as an exception and fail it.
  WriteExitInfo(run.Platform.files, run.Platform.system, run.Config, run.ExitInfo);
  std::string expected = run.ExitInfo.Image() + "a new tail";
  EXPECT_EQ(fake.dir.Read("exitinfo.bbs"), expected);
}

TEST_F(ExitInfoFileTest, FindsTheFileInAnotherCaseAndRewritesItUnderItsOwnName) {
  // The configuration asks for exitinfo.bbs, while only the name in capitals exists.
  fake.dir.Write("EXITINFO.BBS", Fixture("exitinfo_record.bin"));
  run.ExitInfo = ReadExitInfo(run.Platform.files, run.Config);
  EXPECT_EQ(run.ExitInfo.UserName(), "John Smith");
  run.ExitInfo.SetSecurityLevel(200);
  WriteExitInfo(run.Platform.files, run.Platform.system, run.Config, run.ExitInfo);
  // A second file in small letters would mean that the board's own file kept the old record.
  EXPECT_FALSE(fake.dir.Exists("exitinfo.bbs"));
  // Where char is signed, 200 would compare as -56 without the cast.
  EXPECT_EQ(static_cast<uint8_t>(fake.dir.Read("EXITINFO.BBS")[373]), 200);
}

TEST_F(ExitInfoFileTest, ReplacesTheTargetOfASymbolicLinkAndKeepsTheLink) {
  fake.dir.Write("nodes/node1/drop.bbs", Fixture("exitinfo_tail.bin"));
  // The target is relative to the link's directory. A copy renamed over exitinfo.bbs itself would
  // put a plain file in place of the link and leave drop.bbs with the old record.
  ASSERT_EQ(symlink("nodes/node1/drop.bbs", fake.dir.Path("exitinfo.bbs").c_str()), 0);
  run.ExitInfo = ReadExitInfo(run.Platform.files, run.Config);
  run.ExitInfo.SetSecurityLevel(77);
  WriteExitInfo(run.Platform.files, run.Platform.system, run.Config, run.ExitInfo);
  struct stat st;
  // lstat looks at the link itself; stat would follow it and report the regular file behind it.
  ASSERT_EQ(lstat(fake.dir.Path("exitinfo.bbs").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  std::string after = fake.dir.Read("nodes/node1/drop.bbs");
  EXPECT_EQ(after.size(), Fixture("exitinfo_tail.bin").size());
  EXPECT_EQ(after[373], 77);
}

TEST_F(ExitInfoFileTest, KeepsTheFileModeAndSaysItReplacedTheFile) {
  fake.dir.Write("exitinfo.bbs", Fixture("exitinfo_record.bin"));
  // The complete copy is a new file, so this mode has to be carried over to it.
  ASSERT_EQ(chmod(fake.dir.Path("exitinfo.bbs").c_str(), 0640), 0);
  run.ExitInfo = ReadExitInfo(run.Platform.files, run.Config);
  const Rewrite how =
      WriteExitInfo(run.Platform.files, run.Platform.system, run.Config, run.ExitInfo);
  struct stat st;
  ASSERT_EQ(stat(fake.dir.Path("exitinfo.bbs").c_str(), &st), 0);
  // The mask drops the file type bits, which st_mode holds as well.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_TRUE(how.replaced);
  EXPECT_EQ(WriteBackNotice(run.Config.EXITINFOPATH, how),
            "\r\nexitinfo.bbs replaced by a complete copy.");
}

// A copy renamed over one name would part it from the other.
TEST_F(ExitInfoFileTest, AFileWithOtherLinksIsRewrittenInPlaceAndTheNoticeSaysWhy) {
  const std::string original = Fixture("exitinfo_tail.bin");
  fake.dir.Write("exitinfo.bbs", original);
  // A hard link: both names now lead to the same file, and that has to remain so.
  ASSERT_EQ(link(fake.dir.Path("exitinfo.bbs").c_str(), fake.dir.Path("board.bbs").c_str()), 0);
  run.ExitInfo = ReadExitInfo(run.Platform.files, run.Config);
  run.ExitInfo.SetSecurityLevel(50);
  Rewrite how;
  EXPECT_EQ(EndingOf(run,
                     [&] {
                       how = WriteExitInfo(run.Platform.files, run.Platform.system, run.Config,
                                           run.ExitInfo);
                     }),
            -1);
  EXPECT_FALSE(how.replaced);
  EXPECT_EQ(WriteBackNotice(run.Config.EXITINFOPATH, how),
            "\r\nexitinfo.bbs rewritten in place, since it has other links, which a copy would "
            "not keep.");
  // The first 476 bytes come from the run's record, the rest is the tail as it was.
  const std::string expected = run.ExitInfo.Image() + original.substr(ExitInfoRecord::kSize);
  EXPECT_EQ(fake.dir.Read("exitinfo.bbs"), expected);
  // The second name sees the change only because the bytes were written into the shared file.
  EXPECT_EQ(fake.dir.Read("board.bbs"), expected);
}

TEST_F(ExitInfoFileTest, AFileThatCannotBeReplacedEndsLikeAMissingOne) {
  const std::string original = Fixture("exitinfo_tail.bin");
  fake.dir.Write("exitinfo.bbs", original);
  run.ExitInfo = ReadExitInfo(run.Platform.files, run.Config);
  run.ExitInfo.SetSecurityLevel(50);
  // Affects only the rewrite, and WriteExitInfo meets it because the run's platform was built on
  // `files`.
  files.Fail(FileOp::kRewriteHead, "exitinfo.bbs", FailWith(EACCES));
  // At the write-back the validation has settled its outcome: the first
  // abort line carries the caller's name.
  EXPECT_EQ(EndingOf(run,
                     [&] {
                       WriteExitInfo(run.Platform.files, run.Platform.system, run.Config,
                                     run.ExitInfo);
                     }),
            kExitFileMissing);
  // The rewrite is tried once and not repeated after the error.
  EXPECT_EQ(files.failures(FileOp::kRewriteHead), 1);
  EXPECT_EQ(fake.dir.Read("exitinfo.bbs"), original);
  EXPECT_NE(fake.display.stream.find(kOpenFailure), std::string::npos);
  std::string log = fake.dir.Read("tn.log");
  EXPECT_NE(log.find("! 12-20 14:03 *TN* - ABORTED       - John Smith\r\n"), std::string::npos);
  EXPECT_NE(log.find("  12-20 14:03 *TN* - ERR : exitinfo.bbs\r\n"), std::string::npos);
}

// A file system on which a stop request arrives while the drop file is
// being rewritten.
class StoppedDuringReplace : public ForwardingFileSystem {
 public:
  StoppedDuringReplace(FileSystem& target, FakeSystem& system)
      : ForwardingFileSystem(target), system_(system) {}
  bool RewriteHead(const std::string& name, std::string_view head, Rewrite* how,
                   std::string* error) override {
    // Queued before the write is passed on, so the request is pending during the whole rewrite.
    // WriteExitInfo looks for it only after RewriteHead has returned, through EndIfStopRequested.
    system_.stops.push_back({false, "SIGTERM"});
    return ForwardingFileSystem::RewriteHead(name, head, how, error);
  }

 private:
  FakeSystem& system_;
};

TEST_F(ExitInfoFileTest, AStopDuringTheWriteBackEndsTheRunOnceTheFileIsWhole) {
  fake.dir.Write("exitinfo.bbs", Fixture("exitinfo_tail.bin"));
  StoppedDuringReplace stopping(fake.files, fake.system);
  // The fixture's run works on `files`, so the stopping file system needs a platform and a run of
  // its own. Both are declared after it and are destroyed before it.
  Platform stopped{fake.clock, stopping, fake.ports, fake.keyboard, fake.display, fake.system};
  tornelle::Run stopped_run(stopped);
  stopped_run.Config.LOGPATH = "tn.log";
  stopped_run.ExitInfo = ReadExitInfo(stopped_run.Platform.files, stopped_run.Config);
  stopped_run.ExitInfo.SetSecurityLevel(50);
  EXPECT_EQ(EndingOf(stopped_run,
                     [&] {
                       WriteExitInfo(stopped_run.Platform.files, stopped_run.Platform.system,
                                     stopped_run.Config, stopped_run.ExitInfo);
                     }),
            kExitStopped);
  const std::string after = fake.dir.Read("exitinfo.bbs");
  // The stop was asked for before the first byte was written, yet the file holds the complete new
  // record and the whole tail.
  EXPECT_EQ(after, stopped_run.ExitInfo.Image() + Fixture("exitinfo_tail.bin").substr(476));
  // The logged reason carries the signal name that was queued with the stop.
  EXPECT_NE(fake.dir.Read("tn.log").find(" *TN* - ERR : Stopped by SIGTERM\r\n"),
            std::string::npos);
}

TEST_F(ExitInfoFileTest, AFileGoneBeforeWriteBackEndsTheRun) {
  fake.dir.Write("exitinfo.bbs", Fixture("exitinfo_record.bin"));
  // Loading succeeds, so the ending below can only come from the write-back.
  run.ExitInfo = ReadExitInfo(run.Platform.files, run.Config);
  unlink(fake.dir.Path("exitinfo.bbs").c_str());
  EXPECT_EQ(EndingOf(run,
                     [&] {
                       WriteExitInfo(run.Platform.files, run.Platform.system, run.Config,
                                     run.ExitInfo);
                     }),
            kExitFileMissing);
  EXPECT_FALSE(fake.dir.Exists("exitinfo.bbs"));  // not created anew
}

}  // namespace
}  // namespace tornelle
