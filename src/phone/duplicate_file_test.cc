#include "phone/duplicate_file.h"

#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "testing/phone_test_fixture.h"

namespace tornelle {
namespace {

// A record as another run would have written it, for `number`.
std::string RecordFor(std::string_view number, char filler = 'r') {
  return DuplicatePhoneField(number) + std::string(kDuplicateRecordSize - 12, filler);
}

class DuplicateFileTest : public PhoneTest {
 protected:
  DuplicateFileTest() {
    run.Config.USERDIR = "dupes.dat";
    run.Config.UserDirGiven = true;
  }
  void Choose(const std::string& number) { run.SelectedNumber = run.DialString = number; }
  int Check() {
    return EndingOf(run, [&] { CheckDuplicateNumber(run); });
  }
};

TEST(DuplicateRecordTest, PhoneFieldIsBlankPaddedOrCutToTwelve) {
  EXPECT_EQ(DuplicatePhoneField("555-1234"), "555-1234    ");
  EXPECT_EQ(DuplicatePhoneField(""), std::string(12, ' '));
  EXPECT_EQ(DuplicatePhoneField("416-555-123456"), "416-555-1234");
}

TEST(DuplicateRecordTest, NextRecordGoesBehindTheLastWholeOrTornRecord) {
  const std::vector<std::pair<uint64_t, uint64_t>> cases = {
      {0, 0},   {60, 60},  {1, 60},   {30, 60},
      {59, 60}, {61, 120}, {90, 120}, {60 * 40000, 60 * 40000}};
  for (auto [size, offset] : cases) {
    EXPECT_EQ(NextRecordOffset(size), offset) << size;
  }
}

TEST(DuplicateRecordTest, TornTailIsComparedOnlyWhenItsNumberIsWhole) {
  const std::string whole = RecordFor("555-0000") + RecordFor("555-1111");
  EXPECT_TRUE(RecordsHoldPhone(whole, DuplicatePhoneField("555-1111")));
  EXPECT_FALSE(RecordsHoldPhone(whole, DuplicatePhoneField("555-2222")));
  // Bytes behind the number field never take part.
  EXPECT_FALSE(RecordsHoldPhone(whole, DuplicatePhoneField("rrrrrrrr")));
  EXPECT_TRUE(
      RecordsHoldPhone(whole + DuplicatePhoneField("555-2222"), DuplicatePhoneField("555-2222")));
  EXPECT_FALSE(RecordsHoldPhone(whole + "555-2222", DuplicatePhoneField("555-2222")));
}

TEST_F(DuplicateFileTest, RecordLayout) {
  // Bytes behind the name's length are copied too.
  run.ExitInfo.SetString(ExitInfoRecord::kUserName, 35, "A Much Longer Previous Name");
  run.ExitInfo.bytes()[ExitInfoRecord::kUserName] = 6;
  run.ExitInfo.SetWord(ExitInfoRecord::kUserRecordNumber, 0xBEEF);
  fake.clock.SetLocal({2031, 3, 7, 23, 59, 0});
  Choose("(416)555-0199");
  PrepareDuplicateRecord(run);
  std::string expected = "(416)555-019";
  expected += '\x06';
  expected += "A Much Longer Previous Name" + std::string(8, ' ');
  expected += "03-07-31";
  expected += std::string("\xEF\xBE\x00\x00", 4);
  EXPECT_EQ(run.DuplicateRecord.Bytes, expected);
}

TEST_F(DuplicateFileTest, RecordedNumberIsRefusedWithPhoneDupe) {
  fake.dir.Write("dupes.dat", RecordFor("555-0000") + RecordFor("555-1234") + RecordFor("x"));
  Choose("555-1234");
  EXPECT_EQ(Check(), kExitPhoneDupe);
  EXPECT_EQ(Sent(),
            "\r\nThis Phone Number is already in use.  Please leave a note to\r\n"
            "the Sysop informing him if there is a problem.\r\n"
            "\r\nReturning you to the BBS...\r\n");
  EXPECT_EQ(LogLines(), LogLine('#', " - PHONE DUPE    - John Doe at 555-1234"));
  EXPECT_EQ(run.DuplicateFile, nullptr);
  EXPECT_EQ(run.Port, nullptr);
}

TEST_F(DuplicateFileTest, ComparisonIsExactOverTwelveBytes) {
  fake.dir.Write("dupes.dat", RecordFor("416-555-1234") + RecordFor("555-123A"));
  for (const char* number : {"(416)555-1234", "4165551234", "555-123a", "555-123"}) {
    Choose(number);
    EXPECT_EQ(Check(), kNotEnded) << number;
    EXPECT_NE(run.DuplicateFile, nullptr);
  }
  Choose("416-555-1234 ext");  // the same first 12 characters
  EXPECT_EQ(Check(), kExitPhoneDupe);
}

TEST_F(DuplicateFileTest, RecordsBeyondSixteenBitNumbersAreScanned) {
  std::string records;
  for (int i = 0; i < 40000; ++i) {
    records += RecordFor(std::to_string(1000000 + i));
  }
  fake.dir.Write("dupes.dat", records + RecordFor("555-1234"));
  Choose("555-1234");
  EXPECT_EQ(Check(), kExitPhoneDupe);
}

TEST_F(DuplicateFileTest, LocalCallerIsNeverRefusedButTheFileIsOpened) {
  run.ExitInfo.SetWord(ExitInfoRecord::kBaudRate, 0);
  fake.dir.Write("dupes.dat", RecordFor("555-1234"));
  Choose("555-1234");
  EXPECT_EQ(Check(), kNotEnded);
  EXPECT_NE(run.DuplicateFile, nullptr);
  PrepareDuplicateRecord(run);
  AppendDuplicateRecord(run);  // nothing is written for a local caller
  EXPECT_EQ(fake.dir.Read("dupes.dat"), RecordFor("555-1234"));
  EXPECT_EQ(run.DuplicateFile, nullptr);

  run.Config.USERDIR = "new.dat";
  EXPECT_EQ(Check(), kNotEnded);
  EXPECT_TRUE(fake.dir.Exists("new.dat"));
}

TEST_F(DuplicateFileTest, MissingFileIsCreatedAndTheFirstCallerBecomesRecordOne) {
  Choose("555-1234");
  EXPECT_EQ(Check(), kNotEnded);
  EXPECT_FALSE(run.DuplicateFileExisted);
  EXPECT_EQ(fake.dir.Read("dupes.dat"), "");
  PrepareDuplicateRecord(run);
  AppendDuplicateRecord(run);
  EXPECT_EQ(fake.dir.Read("dupes.dat"), run.DuplicateRecord.Bytes);
  EXPECT_EQ(run.DuplicateFile, nullptr);
  // The next run with the same number is refused.
  EXPECT_EQ(Check(), kExitPhoneDupe);
}

TEST_F(DuplicateFileTest, AppendGoesBehindATornTailAndKeepsItsBytes) {
  const std::string before = RecordFor("555-0000") + "555-9";
  fake.dir.Write("dupes.dat", before);
  Choose("555-1234");
  ASSERT_EQ(Check(), kNotEnded);
  PrepareDuplicateRecord(run);
  AppendDuplicateRecord(run);
  EXPECT_EQ(fake.dir.Read("dupes.dat"), before + std::string(55, '\0') + run.DuplicateRecord.Bytes);
}

TEST_F(DuplicateFileTest, AppendOpensTheFileWhenTheCheckDidNot) {
  Choose("555-1234");
  PrepareDuplicateRecord(run);
  AppendDuplicateRecord(run);
  EXPECT_EQ(fake.dir.Read("dupes.dat"), run.DuplicateRecord.Bytes);

  run.Config.UserDirGiven = false;
  AppendDuplicateRecord(run);
  EXPECT_EQ(fake.dir.Read("dupes.dat").size(), 60u);
}

TEST_F(DuplicateFileTest, WithoutUserDirNothingIsOpened) {
  run.Config.UserDirGiven = false;
  Choose("555-1234");
  EXPECT_EQ(Check(), kNotEnded);
  EXPECT_EQ(run.DuplicateFile, nullptr);
  EXPECT_FALSE(fake.dir.Exists("dupes.dat"));
}

TEST_F(DuplicateFileTest, FileThatCanBeNeitherOpenedNorCreatedEndsTheRun) {
  fake.dir.Write("adir/keep", "");
  for (const char* name : {"adir", "missing/dupes.dat"}) {
    SCOPED_TRACE(name);
    run.Config.USERDIR = name;
    OpenPort(run);
    fake.display.stream.clear();
    Choose("555-1234");
    EXPECT_EQ(Check(), kExitFileMissing);
    EXPECT_NE(fake.display.stream.find(std::string("\r\nCould not open ") + name +
                                       " - aborting run.\r\n"),
              std::string::npos);
    EXPECT_EQ(run.Port, nullptr);
  }
  EXPECT_EQ(LogLines(), LogLine('!', " - ABORTED       - ") + LogLine(' ', " - ERR : adir") +
                            LogLine('!', " - ABORTED       - ") +
                            LogLine(' ', " - ERR : missing/dupes.dat"));
}

// Several board nodes validating callers at once append to one file: every
// record must arrive whole, at its own record number.
TEST(DuplicateFileSharingTest, ConcurrentAppendsLoseNoRecord) {
  constexpr int kNodes = 16, kRecordsEach = 20;
  FakePlatform fake;
  const std::string file = fake.dir.Path("dupes.dat");
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  std::vector<pid_t> nodes;
  for (int node = 0; node < kNodes; ++node) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(start[1]);
      char go;
      (void)!read(start[0], &go, 1);  // all nodes start together
      tornelle::Run run(fake.platform());
      run.Config.USERDIR = file;
      run.Config.UserDirGiven = true;
      run.ExitInfo.SetWord(ExitInfoRecord::kBaudRate, 2400);
      run.ExitInfo.SetString(ExitInfoRecord::kUserName, 35, "Node " + std::to_string(node));
      for (int i = 0; i < kRecordsEach; ++i) {
        run.SelectedNumber = std::to_string(node * 100 + i);
        run.ExitInfo.SetWord(ExitInfoRecord::kUserRecordNumber, node * 100 + i);
        PrepareDuplicateRecord(run);
        AppendDuplicateRecord(run);
      }
      _exit(0);
    }
    nodes.push_back(pid);
  }
  close(start[0]);
  close(start[1]);
  for (pid_t pid : nodes) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  const std::string records = fake.dir.Read("dupes.dat");
  ASSERT_EQ(records.size(), kDuplicateRecordSize * kNodes * kRecordsEach);
  std::map<int, int> seen;
  for (size_t offset = 0; offset < records.size(); offset += kDuplicateRecordSize) {
    std::string_view record(records.data() + offset, kDuplicateRecordSize);
    int id = std::stoi(std::string(record.substr(0, 12)));
    int node = id / 100;
    // Every field of the record belongs to the same append.
    EXPECT_EQ(record.substr(12, 1 + 5 + std::to_string(node).size()),
              std::string(1, static_cast<char>(5 + std::to_string(node).size())) + "Node " +
                  std::to_string(node));
    EXPECT_EQ(static_cast<uint8_t>(record[56]) | (static_cast<uint8_t>(record[57]) << 8), id);
    ++seen[id];
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kNodes * kRecordsEach));
  for (auto [id, count] : seen) {
    EXPECT_EQ(count, 1) << id;
  }
}

}  // namespace
}  // namespace tornelle
