// The screening of the real `tornelle` program against `tornelle-sim`: a
// number on file or on the bad-number list is refused in every form the
// caller can type it, also in files written before numbers were stored as
// digits; a validation is recorded whole before the goodbye, whatever the
// caller does after it; a voice is hung up on; another program's lock on
// the duplicate-number file holds a run up for a few seconds at most.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "end_to_end_fixture_test.h"

namespace tornelle {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Steady = std::chrono::steady_clock;

std::string ReadTestData(const std::string& name) {
  std::ifstream in(std::string(TORNELLE_SOURCE_DIR) + "/tests/data/" + name, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

// The caller chooses E, types `number` and confirms it; nothing more.
std::string CallerTypes(const std::string& number) {
  return "caller-pause 0.2s\n"
         "script first-call\n"
         "  expect \"Select a Phone Number or Option: \"\n"
         "  send \"E\\r\"\n"
         "  expect \"Enter New Phone Number: \"\n"
         "  send \"" +
         number +
         "\\r\"\n"
         "  expect \"Is this correct? \"\n"
         "  send \"Y\\r\"\n"
         "end\n";
}

// A caller called back who gives the right password, and then `after`.
std::string ValidatedCallerThen(const std::string& after) {
  return std::string(kCallerAsksForCallBack) +
         "dial 555-1234 connect 2400 after 1s\n"
         "script call-back\n"
         "  expect \"Please enter your password carefully: \"\n"
         "  send \"secret\\r\"\n" +
         after + "end\n";
}

struct TypedNumber {
  int edit_phone;
  const char* typed;
};

void PrintTo(const TypedNumber& c, std::ostream* out) {
  *out << "EDITPHONE " << c.edit_phone << ", typed \"" << c.typed << "\"";
}

class TypedNumberOnFileTest : public EndToEndTest,
                              public testing::WithParamInterface<TypedNumber> {};

// users.dup as the door wrote it when the field held the number as shown:
// "217-555-1234", "555-9876", and "(416) 555-0199" cut to "(416) 555-01".
TEST_P(TypedNumberOnFileTest, IsRefusedAsADuplicate) {
  const std::string records = ReadTestData("duplicates_as_shown.dat");
  ASSERT_EQ(records.size(), 180u);
  WriteFile("users.dup", records);
  StartSim(CallerTypes(GetParam().typed));
  EXPECT_EQ(RunDoor("EDITPHONE " + std::to_string(GetParam().edit_phone) + "\r\n"), 4);
  EXPECT_THAT(LogLines(), ElementsAre(std::string("# *TN* - PHONE DUPE    - John Smith at ") +
                                      GetParam().typed));
  EXPECT_THAT(Transcript(), HasSubstr("This Phone Number is already in use."));
  EXPECT_EQ(ReadFile("users.dup"), records);
  EXPECT_EQ(DropFile().Image(), SampleCaller().Image());
}

INSTANTIATE_TEST_SUITE_P(EveryForm, TypedNumberOnFileTest,
                         testing::Values(TypedNumber{1, "2175551234"},
                                         TypedNumber{1, "217 555 1234"},
                                         TypedNumber{1, "(217)555-1234"},
                                         TypedNumber{2, "(217) 555-1234"},
                                         TypedNumber{2, "217-555-1234"}, TypedNumber{1, "5559876"},
                                         TypedNumber{2, "555 9876"}, TypedNumber{2, "4165550199"}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(EndToEndTest, ALineOfTheBadListRefusesTheNumberTypedInAnotherForm) {
  WriteFile("bad.lst", std::string(kBadListHeader) + "(217) 555\r\n");
  StartSim(CallerTypes("217-555-9999"));
  EXPECT_EQ(RunDoor("EDITPHONE 1\r\n"), 11);
  EXPECT_THAT(LogLines(), ElementsAre("! *TN* - ABORTED       - John Smith at 217-555-9999",
                                      "  *TN* - ERR : Bad Number Detection"));
  EXPECT_THAT(Transcript(), HasSubstr("Your number has been flagged as a BAD number..."));
}

TEST_F(EndToEndTest, TheBadListsHeaderRefusesNothing) {
  WriteFile("bad.lst", kBadListHeader);
  StartSim(std::string(kCallerAsksForCallBack) + "dial default busy after 0.2s\n");
  EXPECT_EQ(RunDoor(), 2);
  EXPECT_THAT(LogLines(), ElementsAre("  *TN* - NO CONNECT    - John Smith at 5551234"));
}

// The validation is recorded before the goodbye: a caller silent at the
// last key leaves the upgrade, the record and the VALIDATED line, and then
// the run ends as inactive.
TEST_F(EndToEndTest, ACallerSilentAtHitAnyKeyKeepsTheValidation) {
  StartSim(ValidatedCallerThen("  expect \"Hit Any Key...\"\n"));
  EXPECT_EQ(RunDoor("HITANYKEY YES\r\nUSERTIMEOUT 3\r\n"), 8);
  EXPECT_THAT(LogLines(), ElementsAre("+ *TN* - VALIDATED     - John Smith at 5551234",
                                      "  *TN* - INACTIVITY    - John Smith at 5551234"));
  EXPECT_EQ(ReadFile("users.dup"), DuplicateRecord("5555551234", Today()));
  ExitInfoRecord expected = SampleCaller();
  expected.SetSecurityLevel(50);
  expected.SetTimeLimit(90);
  expected.SetFlags(0, 0xFF);
  EXPECT_EQ(DropFile().Image(), expected.Image());
}

TEST_F(EndToEndTest, AVoiceIsHungUpOnBeforeTheRunEnds) {
  StartSim(std::string(kCallerAsksForCallBack) + "dial 555-1234 voice after 0.5s\n");
  EXPECT_EQ(RunDoor(), 10);
  const std::string sim = SimLog();
  const size_t voice = sim.find("outcome=voice");
  const size_t dropped = sim.find("DTR off", voice);
  const size_t raised = sim.find("DTR on", dropped);
  const size_t closed = sim.find("CLIENT closed");
  ASSERT_NE(voice, std::string::npos) << sim;
  EXPECT_LT(dropped, raised) << sim;
  EXPECT_LT(raised, closed) << sim;
}

// Another program holds users.dup locked for a minute and a half.
class LockedDuplicateFileTest : public EndToEndTest {
 protected:
  void HoldTheLock() {
    const std::string path = Path("users.dup");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    holder_ = fork();
    ASSERT_GE(holder_, 0);
    if (holder_ == 0) {
      int fd = open(path.c_str(), O_RDWR | O_CREAT, 0666);
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      if (fd < 0 || fcntl(fd, F_SETLK, &lock) != 0 || write(ready[1], "x", 1) != 1) {
        _exit(1);
      }
      sleep(90);
      _exit(0);
    }
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    close(ready[1]);
  }
  void TearDown() override {
    if (holder_ > 0) {
      kill(holder_, SIGKILL);
      waitpid(holder_, nullptr, 0);
    }
    EndToEndTest::TearDown();
  }
  pid_t holder_ = -1;
};

TEST_F(LockedDuplicateFileTest, ACallerWhoHangsUpMeanwhileEndsTheRunAtOnce) {
  HoldTheLock();
  StartSim(
      "script first-call\n"
      "  expect \"Select a Phone Number or Option: \"\n"
      "  send \"1\\r\"\n"
      "  pause 0.5s\n"
      "  drop\n"
      "end\n");
  const Steady::time_point start = Steady::now();
  EXPECT_EQ(RunDoor(), 9);
  EXPECT_LT(Steady::now() - start, std::chrono::seconds(8));
  EXPECT_THAT(LogLines(), ElementsAre("! *TN* - LOST CARRIER  - John Smith at 555-1234"));
}

TEST_F(LockedDuplicateFileTest, ALockHeldOnEndsTheRunAfterAFewSeconds) {
  HoldTheLock();
  StartSim(
      "script first-call\n"
      "  expect \"Select a Phone Number or Option: \"\n"
      "  send \"1\\r\"\n"
      "end\n");
  const Steady::time_point start = Steady::now();
  EXPECT_EQ(RunDoor(), 1);
  EXPECT_LT(Steady::now() - start, std::chrono::seconds(12));
  EXPECT_THAT(LogLines(), ElementsAre("! *TN* - ABORTED       - ", "  *TN* - ERR : users.dup"));
  EXPECT_THAT(ReadFile("door.out"), HasSubstr("locked by another program for 5 seconds"));
}

}  // namespace
}  // namespace tornelle
