/*
 * Runs WriteProblems against a real directory and checks what it lists, in wording and order
 * wherever the texts are spelled out. The fixture lays out a run with nothing to report; a test
 * then spoils it, by denying names through DeniedFileSystem or by putting something other than a
 * regular file in place. Problems() looks at `config` and `files` at the moment it is called, so a
 * test makes its changes first.
 */
#include "config/writable_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "platform/testing/fake_platform.h"

namespace tornelle {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The node's files as the superuser could not see them: these names may
// not be written by the user of the check.
class DeniedFileSystem : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  // The name must match an entry of `denied` exactly as the check passes it: a file in the node
  // directory is denied as "users.dup", the directory itself as ".".
  bool CanWrite(const std::string& name) override {
    return denied.count(name) == 0 && target().CanWrite(name);
  }
  std::set<std::string> denied;
};

class WritableFilesTest : public ::testing::Test {
 protected:
  WritableFilesTest() {
    fake.dir.Write("exitinfo.bbs", std::string(476, '\0'));
    fake.dir.Write("users.dup", "");
    config.LOGPATH = "logs/tn.log";
    // The sibling file makes the directory "logs" exist while tn.log stays missing, so the log
    // counts as a file the user may create.
    fake.dir.Write("logs/other.log", "");
    config.USERDIR = "users.dup";
    config.UserDirGiven = true;
    config.BADNUMBER = "bad.lst";
    config.BadNumberGiven = true;
    config.SecLevelGiven = true;
  }

  std::vector<std::string> Problems() {
    std::vector<std::string> texts;
    for (const WriteProblem& problem : WriteProblems(files, config)) {
      texts.push_back(problem.keyword + ": " + problem.text);
    }
    return texts;
  }

  FakePlatform fake;
  DeniedFileSystem files{fake.files};
  DoorConfig config;
};

TEST_F(WritableFilesTest, NothingToSayWhenEveryFileCanBeWrittenOrCreated) {
  EXPECT_THAT(Problems(), IsEmpty());
}

TEST_F(WritableFilesTest, AnUnwritableNodeDirectoryIsNamedWithWhatItCosts) {
  // Only what needs the directory suffers: bad.lst is missing and must be created there, and
  // exitinfo.bbs needs it for the complete copy. users.dup exists already and the log lives in
  // "logs", so neither is named.
  files.denied = {"."};
  EXPECT_THAT(
      Problems(),
      ElementsAre("BADNUMBER: BADNUMBER \"bad.lst\": the directory \".\" cannot be written by "
                  "this user, so the file cannot be created: the run ends with exit code 1 at "
                  "the bad-number check",
                  "EXITINFOPATH: EXITINFOPATH \"exitinfo.bbs\": its directory \".\" cannot be "
                  "written by this user, so the upgrade is written into the file in place, "
                  "without a complete copy to fall back on after a crash"));
}

TEST_F(WritableFilesTest, UnwritableFilesAreNamedWithWhatItCosts) {
  // Both files must exist here; a missing one would be judged by its directory, which is not
  // denied, and give no problem.
  fake.dir.Write("bad.lst", "");
  fake.dir.Write("logs/tn.log", "");
  files.denied = {"exitinfo.bbs", "users.dup", "bad.lst", "logs/tn.log"};
  EXPECT_THAT(
      Problems(),
      ElementsAre("LOGPATH: LOGPATH \"logs/tn.log\" cannot be written by this user: no outcome "
                  "is logged",
                  "USERDIR: USERDIR \"users.dup\" cannot be written by this user: the run ends "
                  "with exit code 1 at the duplicate-number check",
                  "BADNUMBER: BADNUMBER \"bad.lst\" cannot be written by this user: a number a "
                  "voice answers is not locked out",
                  "EXITINFOPATH: EXITINFOPATH \"exitinfo.bbs\" cannot be written by this user: a "
                  "validated caller's upgrade is lost, and the run ends with exit code 1"));
}

TEST_F(WritableFilesTest, WhatIsNoRegularFileOrHasNoDirectoryIsNamed) {
  // The fixture's other.log has already made "logs"; without that directory mkfifo would fail.
  ASSERT_EQ(mkfifo(fake.dir.Path("logs/tn.log").c_str(), 0644), 0);
  config.USERDIR = "gone/users.dup";
  ASSERT_EQ(mkdir(fake.dir.Path("bad.lst").c_str(), 0755), 0);
  EXPECT_THAT(
      Problems(),
      ElementsAre("LOGPATH: LOGPATH \"logs/tn.log\" is not a regular file (a FIFO or a device): "
                  "every run ends at once with exit code 1",
                  "USERDIR: USERDIR \"gone/users.dup\": the directory \"gone\" does not exist, so "
                  "the file cannot be created: the run ends with exit code 1 at the "
                  "duplicate-number check",
                  "BADNUMBER: BADNUMBER \"bad.lst\" is a directory, not a file: the run ends with "
                  "exit code 1 at the bad-number check"));
}

// A run that upgrades nobody never writes the drop file; a run without a
// duplicate-number file or a bad-number list never writes those.
TEST_F(WritableFilesTest, OnlyTheFilesTheRunWillWriteAreLookedAt) {
  config.SecLevelGiven = false;
  config.UserDirGiven = false;
  config.BadNumberGiven = false;
  files.denied = {".", "exitinfo.bbs", "users.dup"};
  EXPECT_THAT(Problems(), IsEmpty());
  // Flags alone make the run upgrade the caller. The file and its directory are both denied, yet
  // the drop file yields a single problem.
  config.FlagsGiven = true;
  EXPECT_THAT(Problems(), testing::SizeIs(1));
}

}  // namespace
}  // namespace tornelle
