#include "phone/duplicate_file.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "phone/phone_number.h"
#include "platform/linux/clock_posix.h"
#include "platform/testing/fault_platform.h"
#include "testing/phone_test_fixture.h"

namespace tornelle {
namespace {

// A record as another run would have written it, for `number`.
std::string RecordFor(std::string_view number, char filler = 'r') {
  return DuplicatePhoneField(number) + std::string(kDuplicateRecordSize - 12, filler);
}

// The duplicate check, the record and the claim, as the driver and the
// validation make them.
LockWait Wait(Run& run) { return {run.line, run.Platform.system, run.Platform.clock}; }
void CheckNow(Run& run) {
  run.duplicates =
      CheckDuplicateNumber(run.Platform.files, run.Config, run.Call.SelectedNumber, Wait(run));
}
NumberClaim ClaimNow(Run& run) {
  return run.duplicates.ClaimNumber(run.Platform.files, run.Config, run.Call.SelectedNumber,
                                    run.DuplicateRecord, Wait(run));
}
void Prepare(Run& run) {
  run.DuplicateRecord = PrepareDuplicateRecord(ScreenedNumber(run.Call.SelectedNumber, run.Config),
                                               run.ExitInfo, run.Platform.clock.Local());
}

class DuplicateFileTest : public PhoneTest {
 protected:
  DuplicateFileTest() {
    run.Config.USERDIR = "dupes.dat";
    run.Config.UserDirGiven = true;
  }
  void Choose(const std::string& number) { run.Call.SelectedNumber = run.Call.DialString = number; }
  int Check() {
    return EndingOf(run, [&] { CheckNow(run); });
  }
  // Claims the number and lets go at once, as a validation that went well.
  int Claim() {
    return EndingOf(run, [&] { ClaimNow(run).Release(); });
  }
};

std::string ReadTestData(const std::string& name) {
  std::ifstream in(std::string(TORNELLE_SOURCE_DIR) + "/tests/data/" + name, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

TEST(DuplicateRecordTest, PhoneFieldHoldsTheDigitsLeftAlignedAndPadded) {
  EXPECT_EQ(DuplicatePhoneField("555-1234"), "5551234     ");
  EXPECT_EQ(DuplicatePhoneField("(217) 555-1234"), "2175551234  ");
  EXPECT_EQ(DuplicatePhoneField(""), std::string(12, ' '));
  EXPECT_EQ(DuplicatePhoneField("416-555-123456"), "416555123456");
  EXPECT_EQ(DuplicatePhoneField("44 20 7946 0958 12"), "442079460958");
}

TEST(DuplicateRecordTest, NextRecordGoesBehindTheLastWholeOrTornRecord) {
  const std::vector<std::pair<uint64_t, uint64_t>> cases = {
      {0, 0},   {60, 60},  {1, 60},   {30, 60},
      {59, 60}, {61, 120}, {90, 120}, {60 * 40000, 60 * 40000}};
  for (auto [size, offset] : cases) {
    EXPECT_EQ(NextRecordOffset(size), offset) << size;
  }
}

// Fields as the door writes them now (the number's ten digits) and as it
// wrote them before (the digits of what was chosen, or the number as shown,
// cut to 12), against numbers of a board in 217.
TEST(DuplicateRecordTest, AFieldHoldsTheOneNumberOfItsLine) {
  struct Case {
    std::string field;
    const char* number;  // normalised
    bool held;
  };
  const std::string nul(12, '\0');
  const std::vector<Case> cases = {
      {"2175551234  ", "2175551234", true},
      {"2175551234  ", "2175551235", false},
      {"5551234     ", "2175551234", true},  // seven digits: the board's own area code
      {"555-1234    ", "2175551234", true},
      {"5551234     ", "3095551234", false},
      {"217-555-1234", "2175551234", true},  // written as shown
      {"(217)5551234", "2175551234", true},
      {"1-217-555-12", "2175551234", true},  // the 1 dropped; full, so maybe cut
      {"12175551234 ", "2175551234", true},
      {"217-555-1234", "2175551235", false},
      {"217 555 1234", "3175551234", false},
      {"555-12349   ", "2175551234", false},  // room to spare: eight digits, not cut
      {"(309) 555-43", "3095554321", true},   // a longer number, cut short
      {"(309) 555-43", "3095554399", true},
      {"(309) 555-43", "3095564321", false},
      {"555-1234-555", "2175551234", false},  // neither reading begins the number
      {"555 - 12 -  ", "2175551234", false},  // blank last: whole, and five digits
      {"555 - 123 - ", "2175551234", false},
      {"555 - 123 -4", "2175551234", true},  // cut, read as a local number
      {"555 - 123 -4", "5551234999", true},  // or as the start of a longer one
      {nul, "2175551234", false},            // a hole in the file holds nothing
      {std::string("555-1234\0\0\0\0", 12), "2175551234", true},  // torn, not cut
      {std::string("555-12\0\0\0\0\0\0", 12), "2175551234", false},
      {"rrrrrrrrrrrr", "2175551234", false},
      {std::string(12, ' '), "2175551234", false},  // a record of nothing bars nothing
      {"1-----------", "2175551234", false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.field.size(), kDuplicatePhoneSize);
    EXPECT_EQ(FieldHoldsNumber(c.field.data(), c.number, "217"), c.held)
        << "\"" << c.field << "\" / " << c.number;
  }
  // Without an own area code seven digits are a number of their own.
  EXPECT_TRUE(FieldHoldsNumber("555-1234    ", "5551234", ""));
  EXPECT_FALSE(FieldHoldsNumber("555-1234    ", "2175551234", ""));
  EXPECT_FALSE(FieldHoldsNumber("2175551234  ", "5551234", ""));
}

TEST(DuplicateRecordTest, TornTailIsComparedOnlyWhenItsNumberIsWhole) {
  const std::string whole = RecordFor("555-0000") + RecordFor("555-1111");
  EXPECT_TRUE(RecordsHoldNumber(whole, "5551111", ""));
  EXPECT_FALSE(RecordsHoldNumber(whole, "5552222", ""));
  EXPECT_TRUE(RecordsHoldNumber(whole + DuplicatePhoneField("555-2222"), "5552222", ""));
  EXPECT_FALSE(RecordsHoldNumber(whole + "5552222", "5552222", ""));
}

// What the door writes reads back field by field, and so do the records
// of earlier versions, the number as shown.
TEST(DuplicateRecordTest, RecordsReadBackFieldByField) {
  ExitInfoRecord drop;
  drop.SetString(ExitInfoRecord::kUserName, 35, "Ann Early");
  drop.SetWord(ExitInfoRecord::kUserRecordNumber, 0xFFFE);
  const DuplicateRecordFields made =
      ReadDuplicateRecord(MakeDuplicateRecord("(217) 555-1234", drop, {2026, 12, 21, 9, 5, 0}));
  EXPECT_EQ(made.number, "2175551234  ");
  EXPECT_EQ(made.name, "Ann Early");
  EXPECT_EQ(made.date, "12-21-26");
  EXPECT_EQ(made.user_record, -2);
  EXPECT_EQ(made.last_word, 0);

  std::ifstream in(std::string(TORNELLE_SOURCE_DIR) + "/tests/data/duplicates_as_shown.dat",
                   std::ios::binary);
  const std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(old.size(), 120u);
  const DuplicateRecordFields second = ReadDuplicateRecord(std::string_view(old).substr(60));
  EXPECT_EQ(second.number, "555-9876    ");
  EXPECT_EQ(second.name, "Bob Short");

  std::string long_name = MakeDuplicateRecord("5551234", drop, {});
  long_name[12] = 99;  // a length byte beyond the field reads the field whole
  EXPECT_EQ(ReadDuplicateRecord(long_name).name.size(), 35u);
}

TEST_F(DuplicateFileTest, RecordLayout) {
  // Bytes behind the name's length are copied too.
  run.ExitInfo.SetString(ExitInfoRecord::kUserName, 35, "A Much Longer Previous Name");
  run.ExitInfo.bytes()[ExitInfoRecord::kUserName] = 6;
  run.ExitInfo.SetWord(ExitInfoRecord::kUserRecordNumber, 0xBEEF);
  fake.clock.SetLocal({2031, 3, 7, 23, 59, 0});
  Choose("(416)555-0199");
  Prepare(run);
  std::string expected = "4165550199  ";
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
  EXPECT_FALSE(run.duplicates.IsOpen());
  EXPECT_FALSE(run.line.IsOpen());
}

// Records the door wrote when the field held the number as shown: three
// validated callers, "217-555-1234" and "555-9876" from the menu, and
// "(416) 555-0199" typed, which the field cut to "(416) 555-01".
TEST_F(DuplicateFileTest, RecordsWrittenAsShownRefuseEveryFormOfTheirNumber) {
  fake.dir.Write("dupes.dat", ReadTestData("duplicates_as_shown.dat"));
  ASSERT_EQ(fake.dir.Read("dupes.dat").size(), 3 * kDuplicateRecordSize);
  for (const char* number :
       {"217-555-1234", "2175551234", "(217) 555-1234", "217 555 1234", "555-9876", "5559876",
        "555 9876", "(416) 555-0199", "416-555-0199", "4165550199"}) {
    Choose(number);
    EXPECT_EQ(Check(), kExitPhoneDupe) << number;
  }
  for (const char* number : {"217-555-1235", "555-98765", "416-555-1199", "555-987"}) {
    Choose(number);
    EXPECT_EQ(Check(), kNotEnded) << number;
  }
}

// On a board in 217 a line is one number, whatever form its record and
// the caller use; the new record holds its ten digits.
TEST_F(DuplicateFileTest, EveryFormOfALineMeetsEveryRecordOfIt) {
  run.Config.AreaCodes = {"217", "309"};
  fake.dir.Write("dupes.dat", ReadTestData("duplicates_as_shown.dat") + RecordFor("5550000") +
                                  RecordFor("2175559999"));
  for (const char* number :
       {"555-1234", "555 1234", "1-217-555-1234", "-12175551234", "(1)2175551234", "217-555-9876",
        "555 9876", "4165550199", "217-555-0000", "(217) 555 0000", "555-9999", "12175559999"}) {
    Choose(number);
    EXPECT_EQ(Check(), kExitPhoneDupe) << number;
  }
  for (const char* number : {"309-555-1234", "555-1235", "(309) 555-9876", "309-555-0000"}) {
    Choose(number);
    EXPECT_EQ(Check(), kNotEnded) << number;
  }
  Choose("(1) 555-4321");
  Prepare(run);
  EXPECT_EQ(run.DuplicateRecord.Bytes.substr(0, kDuplicatePhoneSize), "2175554321  ");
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
  run.line.SetRemoteCaller(false);
  fake.dir.Write("dupes.dat", RecordFor("555-1234"));
  Choose("555-1234");
  EXPECT_EQ(Check(), kNotEnded);
  EXPECT_TRUE(run.duplicates.IsOpen());
  Prepare(run);
  Claim();  // nothing is written for a local caller
  EXPECT_EQ(fake.dir.Read("dupes.dat"), RecordFor("555-1234"));
  EXPECT_FALSE(run.duplicates.IsOpen());

  run.Config.USERDIR = "new.dat";
  EXPECT_EQ(Check(), kNotEnded);
  EXPECT_TRUE(fake.dir.Exists("new.dat"));
}

TEST_F(DuplicateFileTest, MissingFileIsCreatedAndTheFirstCallerBecomesRecordOne) {
  Choose("555-1234");
  EXPECT_EQ(Check(), kNotEnded);
  EXPECT_EQ(fake.dir.Read("dupes.dat"), "");
  Prepare(run);
  EXPECT_EQ(Claim(), kNotEnded);
  EXPECT_EQ(fake.dir.Read("dupes.dat"), run.DuplicateRecord.Bytes);
  EXPECT_FALSE(run.duplicates.IsOpen());
  // The next run with the same number is refused.
  EXPECT_EQ(Check(), kExitPhoneDupe);
}

TEST_F(DuplicateFileTest, AppendGoesBehindATornTailAndKeepsItsBytes) {
  const std::string before = RecordFor("555-0000") + "555-9";
  fake.dir.Write("dupes.dat", before);
  Choose("555-1234");
  ASSERT_EQ(Check(), kNotEnded);
  Prepare(run);
  EXPECT_EQ(Claim(), kNotEnded);
  EXPECT_EQ(fake.dir.Read("dupes.dat"), before + std::string(55, '\0') + run.DuplicateRecord.Bytes);
}

TEST_F(DuplicateFileTest, ClaimOpensTheFileWhenTheCheckDidNot) {
  Choose("555-1234");
  Prepare(run);
  EXPECT_EQ(Claim(), kNotEnded);
  EXPECT_EQ(fake.dir.Read("dupes.dat"), run.DuplicateRecord.Bytes);

  run.Config.UserDirGiven = false;
  Choose("555-9999");
  EXPECT_EQ(Claim(), kNotEnded);
  EXPECT_EQ(fake.dir.Read("dupes.dat").size(), 60u);
}

TEST_F(DuplicateFileTest, WithoutUserDirNothingIsOpened) {
  run.Config.UserDirGiven = false;
  Choose("555-1234");
  EXPECT_EQ(Check(), kNotEnded);
  EXPECT_FALSE(run.duplicates.IsOpen());
  EXPECT_FALSE(fake.dir.Exists("dupes.dat"));
}

TEST_F(DuplicateFileTest, FileThatCanBeNeitherOpenedNorCreatedEndsTheRun) {
  fake.dir.Write("adir/keep", "");
  for (const char* name : {"adir", "missing/dupes.dat"}) {
    SCOPED_TRACE(name);
    run.Config.USERDIR = name;
    run.line.OpenPort(run.Platform.ports, PortDeviceName(run.Config));
    fake.display.stream.clear();
    Choose("555-1234");
    EXPECT_EQ(Check(), kExitFileMissing);
    EXPECT_NE(fake.display.stream.find(std::string("\r\nCould not open ") + name +
                                       " - aborting run.\r\n"),
              std::string::npos);
    EXPECT_FALSE(run.line.IsOpen());
  }
  EXPECT_EQ(LogLines(), LogLine('!', " - ABORTED       - ") + LogLine(' ', " - ERR : adir") +
                            LogLine('!', " - ABORTED       - ") +
                            LogLine(' ', " - ERR : missing/dupes.dat"));
}

TEST_F(DuplicateFileTest, ClaimEndsAsADuplicateWhenAnotherNodeRecordedTheNumberMeanwhile) {
  fake.dir.Write("dupes.dat", RecordFor("555-0000"));
  Choose("555-1234");
  ASSERT_EQ(Check(), kNotEnded);
  Prepare(run);
  // Another node validated the same line, typed another way, during our call-back.
  const std::string meanwhile = RecordFor("555-0000") + RecordFor("(555) 1234");
  fake.dir.Write("dupes.dat", meanwhile);
  EXPECT_EQ(Claim(), kExitPhoneDupe);
  EXPECT_EQ(fake.dir.Read("dupes.dat"), meanwhile);
  EXPECT_EQ(LogLines(), LogLine('#', " - PHONE DUPE    - John Doe at 555-1234"));
  EXPECT_FALSE(run.duplicates.IsOpen());
}

TEST_F(DuplicateFileTest, WithdrawnClaimLeavesTheFileAsItWas) {
  const std::string before = RecordFor("555-0000") + "555-9";  // torn tail too
  fake.dir.Write("dupes.dat", before);
  Choose("555-1234");
  Prepare(run);
  EXPECT_EQ(EndingOf(run,
                     [&] {
                       NumberClaim claim = ClaimNow(run);
                       EXPECT_EQ(fake.dir.Read("dupes.dat").size(), 3 * kDuplicateRecordSize);
                       std::string error;
                       EXPECT_TRUE(claim.Withdraw(&error)) << error;
                     }),
            kNotEnded);
  EXPECT_EQ(fake.dir.Read("dupes.dat"), before);
  EXPECT_FALSE(run.duplicates.IsOpen());
}

// The scan and the claim on a file whose lock another node holds: a lock
// let go soon is waited for; one held on is given up after a few seconds,
// or at once when the caller's carrier goes.
class DuplicateLockTest : public DuplicateFileTest {
 protected:
  DuplicateLockTest() {
    fake.dir.Write("dupes.dat", RecordFor("555-0000"));
    Choose("555-1234");
    Prepare(run);
    holder_ = fake.files.OpenRecordFile("dupes.dat", &error_);
    EXPECT_EQ(holder_->TryLockExclusive(&error_), LockAttempt::kTaken);
    fake.port.SetCarrier(true);
  }
  void LetGoAfter(double seconds) {
    fake.clock.After(Seconds(seconds), [this] { holder_->Unlock(); });
  }
  std::unique_ptr<RecordFile> holder_;
  std::string error_;
};

TEST_F(DuplicateLockTest, ALockLetGoWithinSecondsIsWaitedFor) {
  LetGoAfter(2);
  EXPECT_EQ(Check(), kNotEnded);
  EXPECT_GE(fake.clock.Now(), Seconds(2));
  EXPECT_EQ(holder_->TryLockExclusive(&error_), LockAttempt::kTaken);
  LetGoAfter(3);
  EXPECT_EQ(Claim(), kNotEnded);
  EXPECT_EQ(fake.dir.Read("dupes.dat"), RecordFor("555-0000") + run.DuplicateRecord.Bytes);
}

TEST_F(DuplicateLockTest, ALockHeldOnEndsTheRunAfterAFewSeconds) {
  for (bool at_validation : {false, true}) {
    SCOPED_TRACE(at_validation);
    run.line.OpenPort(run.Platform.ports, PortDeviceName(run.Config));
    fake.display.stream.clear();
    const MonoTime start = fake.clock.Now();
    EXPECT_EQ(at_validation ? Claim() : Check(), kExitFileMissing);
    EXPECT_GE(fake.clock.Now() - start, Seconds(5));
    EXPECT_LT(fake.clock.Now() - start, Seconds(6));
    EXPECT_NE(fake.display.stream.find("Could not open dupes.dat - aborting run.\r\n"
                                       "locked by another program for 5 seconds"),
              std::string::npos)
        << fake.display.stream;
  }
  EXPECT_EQ(fake.dir.Read("dupes.dat"), RecordFor("555-0000"));
}

TEST_F(DuplicateLockTest, ACarrierLostWhileWaitingEndsTheRunAtOnce) {
  fake.port.SetCarrierAt(Seconds(1), false);
  for (bool at_validation : {false, true}) {
    try {
      at_validation ? ClaimNow(run).Release() : CheckNow(run);
      ADD_FAILURE() << "the run went on";
    } catch (const RunEnded& ended) {
      EXPECT_EQ(ended.ending(), Ending::kCarrierLost);
    }
    EXPECT_LT(fake.clock.Now(), Seconds(1.2));
  }
  EXPECT_EQ(fake.dir.Read("dupes.dat"), RecordFor("555-0000"));
}

TEST(DuplicateClaimFaultTest, ARecordWithoutRoomEndsTheRunWithNothingWritten) {
  FaultPlatform f;
  const std::string before = RecordFor("555-0000") + "555-9";
  f.fake.dir.Write("dupes.dat", before);
  tornelle::Run run(f.platform);
  run.Config.USERDIR = "dupes.dat";
  run.Config.UserDirGiven = true;
  run.Config.LOGPATH = "tn.log";
  run.ExitInfo.SetWord(ExitInfoRecord::kBaudRate, 2400);
  run.line.SetRemoteCaller(true);
  run.ExitInfo.SetString(ExitInfoRecord::kUserName, 35, "John Doe");
  run.Call.SelectedNumber = run.Call.DialString = "555-1234";
  Prepare(run);
  f.faulty.Fail(FileOp::kRecordWrite, "dupes.dat", FailWith(ENOSPC));
  EXPECT_EQ(EndingOf(run, [&] { ClaimNow(run).Release(); }), kExitFileMissing);
  EXPECT_EQ(f.fake.dir.Read("dupes.dat"), before);
  EXPECT_NE(f.fake.display.stream.find("Could not open dupes.dat - aborting run.\r\n"),
            std::string::npos)
      << f.fake.display.stream;
  EXPECT_NE(f.fake.display.stream.find("No space left on device"), std::string::npos);
  const std::string log = f.fake.dir.Read("tn.log");
  EXPECT_NE(log.find("*TN* - ABORTED       - John Doe at 555-1234\r\n"), std::string::npos);
  EXPECT_NE(log.find("*TN* - ERR : dupes.dat\r\n"), std::string::npos);
  EXPECT_FALSE(run.duplicates.IsOpen());
  // Nothing is held: another node gets the file at once.
  std::string error;
  auto other = f.fake.files.OpenRecordFile("dupes.dat", &error);
  ASSERT_TRUE(other) << error;
  EXPECT_EQ(other->TryLockExclusive(&error), LockAttempt::kTaken);
}

// A file whose size cannot be read cannot tell a number is new: the check
// and the claim end the run as a file that cannot be used.
TEST(DuplicateClaimFaultTest, AFileWhoseSizeCannotBeReadEndsTheRun) {
  FaultPlatform f;
  f.fake.dir.Write("dupes.dat", RecordFor("555-0000"));
  tornelle::Run run(f.platform);
  run.Config.USERDIR = "dupes.dat";
  run.Config.UserDirGiven = true;
  run.ExitInfo.SetWord(ExitInfoRecord::kBaudRate, 2400);
  run.line.SetRemoteCaller(true);
  run.Call.SelectedNumber = run.Call.DialString = "555-1234";
  Prepare(run);
  f.faulty.Fail(FileOp::kRecordSize, "dupes.dat");
  EXPECT_EQ(EndingOf(run, [&] { CheckNow(run); }), kExitFileMissing);
  EXPECT_EQ(EndingOf(run, [&] { ClaimNow(run).Release(); }), kExitFileMissing);
  EXPECT_EQ(f.fake.dir.Read("dupes.dat"), RecordFor("555-0000"));
}

// Several board nodes validating callers at once append to one file: every
// record must arrive whole, at its own record number.
TEST(DuplicateFileSharingTest, ConcurrentAppendsLoseNoRecord) {
  constexpr int kNodes = 16, kRecordsEach = 20, kFirstNumber = 2125550000;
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
      // Real time: a node waits for the others' locks as a door does.
      RealClock clock;
      Platform platform{clock, fake.files, fake.ports, fake.keyboard, fake.display, fake.system};
      tornelle::Run run(platform);
      run.Config.USERDIR = file;
      run.Config.UserDirGiven = true;
      run.ExitInfo.SetWord(ExitInfoRecord::kBaudRate, 2400);
      run.line.SetRemoteCaller(true);
      run.ExitInfo.SetString(ExitInfoRecord::kUserName, 35, "Node " + std::to_string(node));
      for (int i = 0; i < kRecordsEach; ++i) {
        run.Call.SelectedNumber = std::to_string(kFirstNumber + node * 100 + i);
        run.ExitInfo.SetWord(ExitInfoRecord::kUserRecordNumber, node * 100 + i);
        Prepare(run);
        if (EndingOf(run, [&] { ClaimNow(run).Release(); }) != kReturned) {
          _exit(1);
        }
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
    int id = std::stoi(std::string(record.substr(0, 12))) - kFirstNumber;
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
