// The real `tornelle` program against `tornelle-sim` over loopback RFC 2217:
// one whole run per outcome, checked by its exit code, the files it leaves
// and what the caller saw.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "end_to_end_fixture_test.h"

namespace tornelle {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The simulator's events while the door held the port: closing it counts
// as dropping DTR for the simulated modem, so what follows is left out.
std::string WhileConnected(const std::string& sim_log) {
  return sim_log.substr(0, sim_log.find("CLIENT closed"));
}

// The drop file's upgraded fields, and everything else as it was.
void ExpectUpgraded(const ExitInfoRecord& after) {
  ExitInfoRecord expected = SampleCaller();
  expected.SetSecurityLevel(50);
  expected.SetTimeLimit(90);
  expected.SetFlags(0, 0xFF);
  EXPECT_EQ(after.Image(), expected.Image());
}

TEST_F(EndToEndTest, CalledBackCallerWithTheRightPasswordIsValidated) {
  StartSim(std::string(kCallerAsksForCallBack) + kCallBackWithThePassword);
  EXPECT_EQ(RunDoor(), 0);
  EXPECT_THAT(LogLines(), ElementsAre("+ *TN* - VALIDATED     - John Smith at 5551234"));
  ExpectUpgraded(DropFile());
  EXPECT_EQ(ReadFile("users.dup"), DuplicateRecord("5555551234", Today()));
  EXPECT_EQ(ReadFile("bad.lst"), kBadListHeader);
  std::string sim = SimLog();
  EXPECT_THAT(sim, HasSubstr("DTR off"));
  EXPECT_THAT(sim, HasSubstr("DTE \"ATH1\""));
  EXPECT_THAT(sim, HasSubstr("DTE \"ATZ\""));
  EXPECT_THAT(sim, HasSubstr("DIAL \"T5551234\" attempt=1 outcome=connect"));
  EXPECT_THAT(sim, HasSubstr("CALLER on-line call-back"));
  std::string seen = Transcript();
  EXPECT_THAT(seen, HasSubstr("<1> 555-1234\r\n<2> 555-9876\r\n"));
  EXPECT_THAT(seen, HasSubstr("Click!"));
  EXPECT_THAT(seen, HasSubstr("Hello John Smith...\r\n"));
  EXPECT_THAT(seen, HasSubstr("Please enter your password carefully: ******"));
  EXPECT_THAT(seen, HasSubstr("Welcome aboard, validated caller."));
  EXPECT_THAT(seen, Not(HasSubstr("SECRET")));
}

// A flag line whose pattern yields no flag byte still asks for the upgrade:
// with no SECLEVEL, EDITPHONE 2 and a new number typed, the drop file is
// written back with the new data phone and its flags as they were.
class BadFlagPatternTest : public EndToEndTest,
                           public ::testing::WithParamInterface<const char*> {};

TEST_P(BadFlagPatternTest, StillCountsAsAFlagLine) {
  for (const char* line : {"SECLEVEL 50\r\n", "AFLAG XXXXXXXX\r\n"}) {
    node_config_.erase(node_config_.find(line), std::string(line).size());
  }
  StartSim(
      "caller-pause 0.3s\n"
      "script first-call\n"
      "  expect \"Select a Phone Number or Option: \"\n"
      "  send \"E\\r\"\n"
      "  expect \"Enter New Phone Number: \"\n"
      "  send \"555-4321\\r\"\n"
      "  expect \"Is this correct? \"\n"
      "  send \"Y\\r\"\n"
      "  expect \"<Y/N>\"\n"
      "  send \"N\\r\"\n"
      "  expect \"Press <ENTER>.\"\n"
      "  send \"\\r\"\n"
      "end\n"
      "dial 555-4321 connect 2400 after 1s\n"
      "script call-back\n"
      "  expect \"Please enter your password carefully: \"\n"
      "  send \"secret\\r\"\n"
      "end\n");
  EXPECT_EQ(RunDoor("EDITPHONE 2\r\nAFLAG " + std::string(GetParam()) + "\r\n"), 0);
  EXPECT_THAT(LogLines(), ElementsAre("+ *TN* - VALIDATED     - John Smith at 5554321"));
  ExitInfoRecord expected = SampleCaller();
  expected.SetDataPhone("555-555-4321");  // as dialled, in the board's area code
  EXPECT_EQ(DropFile().Image(), expected.Image());
  EXPECT_EQ(ReadFile("users.dup"), DuplicateRecord("5555554321", Today()));
  const std::string shown = ReadFile("door.out");
  const std::string mark = "\u25A0";  // the status line's mark, as the terminal shows it
  EXPECT_THAT(shown, HasSubstr(" Baud: 2400 ")) << "the second status line";
  EXPECT_THAT(shown, HasSubstr("       " + mark + " " + mark + " 2   \r\n")) << "T, F and P";
  EXPECT_THAT(shown, HasSubstr("Updating User's Flags..."));
  EXPECT_THAT(shown, HasSubstr("Updating EXITINFO.BBS..."));
  EXPECT_THAT(shown, Not(HasSubstr("Updating User's Security Level")));
}

INSTANTIATE_TEST_SUITE_P(Patterns, BadFlagPatternTest, ::testing::Values("XX-- NN0", "X------- "));

TEST_F(EndToEndTest, LineBusyOnEveryAttemptEndsAsNoConnect) {
  StartSim(std::string(kCallerAsksForCallBack) + "dial default busy after 0.5s\n");
  EXPECT_EQ(RunDoor(), 2);
  EXPECT_THAT(LogLines(), ElementsAre("  *TN* - NO CONNECT    - John Smith at 5551234"));
  std::string sim = SimLog();
  EXPECT_THAT(sim, HasSubstr("attempt=2 outcome=busy"));
  EXPECT_THAT(sim, Not(HasSubstr("attempt=3")));
  EXPECT_EQ(DropFile().Image(), SampleCaller().Image());
  EXPECT_EQ(ReadFile("users.dup"), "");
}

// A "NO DIAL TONE" arriving shortly before the time-out is still read
// whole: no attempt is counted, and the loop ends at three dial commands
// for the one attempt allowed.
TEST_F(EndToEndTest, NoDialToneJustBeforeTheTimeoutIsSeenEveryTime) {
  StartSim(std::string(kCallerAsksForCallBack) + "dial default no-dial-tone after 0.3s\n");
  EXPECT_EQ(RunDoor("MAXATTEMPTS 1\r\nMODEMTIMEOUT 0.5\r\n"), 2);
  EXPECT_THAT(LogLines(), ElementsAre("  *TN* - NO CONNECT    - John Smith at 5551234"));
  EXPECT_THAT(SimLog(), HasSubstr("attempt=3 outcome=no-dial-tone"));
  EXPECT_THAT(SimLog(), Not(HasSubstr("attempt=4")));
  // Shown whole each time (after the modem's echo of the dial command),
  // and each time as the same attempt again.
  const std::string shown = ReadFile("door.out");
  int whole = 0;
  for (size_t at = shown.find("\r\nNO DIAL TONE\r\n"); at != std::string::npos;
       at = shown.find("\r\nNO DIAL TONE\r\n", at + 1)) {
    ++whole;
  }
  EXPECT_EQ(whole, 3);
  EXPECT_THAT(shown, Not(HasSubstr("Attempt # 2")));
}

TEST_F(EndToEndTest, VoiceAnsweringTheCallBackLocksTheNumberOut) {
  StartSim(std::string(kCallerAsksForCallBack) + "dial 555-1234 voice after 0.5s\n");
  EXPECT_EQ(RunDoor(), 10);
  EXPECT_THAT(LogLines(), ElementsAre("! *TN* - ABORTED       - John Smith at 5551234",
                                      "  *TN* - ERR : Voice Connection - 555-1234"));
  EXPECT_EQ(ReadFile("bad.lst"), std::string(kBadListHeader) + "555-555-1234\r\n");
  EXPECT_EQ(DropFile().Image(), SampleCaller().Image());
  EXPECT_THAT(SimLog(), HasSubstr("attempt=1 outcome=voice"));
  EXPECT_THAT(SimLog(), Not(HasSubstr("attempt=2")));
}

TEST_F(EndToEndTest, CarrierLostAtTheMenuEndsWithNine) {
  StartSim(
      "script first-call\n"
      "  expect \"Select a Phone Number or Option: \"\n"
      "  drop\n"
      "end\n");
  EXPECT_EQ(RunDoor(), 9);
  EXPECT_THAT(LogLines(), ElementsAre("! *TN* - LOST CARRIER  - John Smith"));
  EXPECT_THAT(SimLog(), Not(HasSubstr("DIAL")));
  EXPECT_EQ(ReadFile("users.dup"), "");
}

TEST_F(EndToEndTest, CallerWhoTypesNothingEndsAsInactivity) {
  StartSim("script first-call\nend\n");
  EXPECT_EQ(RunDoor("USERTIMEOUT 2\r\n"), 8);
  EXPECT_THAT(LogLines(), ElementsAre("  *TN* - INACTIVITY    - John Smith"));
  EXPECT_THAT(Transcript(), HasSubstr("Select a Phone Number or Option: <1,2,A,E>: "));
  EXPECT_THAT(SimLog(), Not(HasSubstr("DIAL")));
}

// The caller picks the first number and says yes to a long-distance call-back.
constexpr const char* kCallerAcceptsLongDistance =
    "script first-call\n"
    "  expect \"Select a Phone Number or Option: \" pause 0.3s\n"
    "  send \"1\\r\"\n"
    "  expect \"<Y/N>\" pause 0.3s\n"
    "  send \"Y\\r\"\n"
    "end\n";

TEST_F(EndToEndTest, LongDistanceCallBackIsRefusedWithItsGoodbye) {
  StartSim(kCallerAcceptsLongDistance);
  EXPECT_EQ(RunDoor("LONGDISTANCE NOLDCALL\r\n"), 7);
  EXPECT_THAT(LogLines(), ElementsAre("  *TN* - LONG DISTANCE - John Smith at 15551234"));
  EXPECT_THAT(Transcript(), HasSubstr("No long-distance call-backs tonight."));
  EXPECT_THAT(WhileConnected(SimLog()), Not(HasSubstr("DTR off")));  // the caller stays on line
  EXPECT_THAT(SimLog(), Not(HasSubstr("DIAL")));
}

TEST_F(EndToEndTest, LongGoodbyeFileArrivesWholeOverRfc2217) {
  std::string sent;
  WriteFile("ld.txt", LongGoodbyeFile(&sent));
  StartSim(kCallerAcceptsLongDistance);
  EXPECT_EQ(RunDoor("LONGDISTANCE NOLDCALL\r\n"), 7);
  const std::string transcript = Transcript();
  const size_t start = transcript.find("line 0 ");
  ASSERT_NE(start, std::string::npos);
  EXPECT_TRUE(transcript.compare(start, sent.size(), sent) == 0) << "bytes lost or changed";
}

TEST_F(EndToEndTest, NumberOnTheBadListIsRefused) {
  WriteFile("bad.lst", std::string(kBadListHeader) + "900\r\n555-\r\n");
  StartSim(std::string(kCallerAsksForCallBack));
  EXPECT_EQ(RunDoor(), 11);
  EXPECT_THAT(LogLines(), ElementsAre("! *TN* - ABORTED       - John Smith at 555-1234",
                                      "  *TN* - ERR : Bad Number Detection"));
  std::string seen = Transcript();
  EXPECT_THAT(seen, HasSubstr("Your number has been flagged as a BAD number...\r\n"));
  EXPECT_THAT(seen, HasSubstr("\a\r\nTornelle is aborting... Please notify the Sysop."));
  EXPECT_THAT(SimLog(), Not(HasSubstr("DIAL")));
}

TEST_F(EndToEndTest, NumberAlreadyOnFileIsRefusedAsADuplicate) {
  std::string earlier = DuplicateRecord("555-1234", "01-02-99");
  WriteFile("users.dup", earlier);
  StartSim(std::string(kCallerAsksForCallBack));
  EXPECT_EQ(RunDoor(), 4);
  EXPECT_THAT(LogLines(), ElementsAre("# *TN* - PHONE DUPE    - John Smith at 555-1234"));
  EXPECT_THAT(Transcript(), HasSubstr("This Phone Number is already in use."));
  EXPECT_EQ(ReadFile("users.dup"), earlier);
  EXPECT_THAT(SimLog(), Not(HasSubstr("DIAL")));
}

// A drop file without a password (as a board writing the older, longer
// layout leaves it) validates nobody: the run ends before the menu and
// before any dial command, whatever the caller would type, and leaves the
// drop file and the duplicate-number file as they were.
class NoPasswordTest : public EndToEndTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(NoPasswordTest, EndsBeforeAnythingIsDialled) {
  const std::string earlier = DuplicateRecord("555-0000", "01-02-99");
  ExitInfoRecord record = SampleCaller();
  record.SetString(ExitInfoRecord::kPassword, 15, GetParam());
  WriteFile("EXITINFO.BBS", record.Image());
  WriteFile("users.dup", earlier);
  StartSim(std::string(kCallerAsksForCallBack) +
           "dial 555-1234 connect 2400 after 1s\n"
           "script call-back\n"
           "  expect \"Please enter your password carefully: \"\n"
           "  send \"\\r\"\n"
           "end\n");
  EXPECT_EQ(RunDoor(), 1);
  EXPECT_THAT(LogLines(), ElementsAre("! *TN* - ABORTED       - ",
                                      "  *TN* - ERR : no password on file for John Smith"));
  EXPECT_EQ(ReadFile("EXITINFO.BBS"), record.Image());
  EXPECT_EQ(ReadFile("users.dup"), earlier);
  EXPECT_THAT(Transcript(), HasSubstr("Tornelle is aborting... Please notify the Sysop."));
  EXPECT_THAT(Transcript(), Not(HasSubstr("Select a Phone Number")));
  EXPECT_THAT(SimLog(), Not(HasSubstr("DIAL")));
}

INSTANTIATE_TEST_SUITE_P(Passwords, NoPasswordTest, ::testing::Values("", "   "),
                         [](const auto& info) {
                           return std::string(*info.param ? "Blanks" : "Empty");
                         });

TEST_F(EndToEndTest, CallerWhoAbortsGoesBackToTheBoard) {
  StartSim(
      "script first-call\n"
      "  expect \"Select a Phone Number or Option: \" pause 0.3s\n"
      "  send \"a\\r\"\n"
      "end\n");
  EXPECT_EQ(RunDoor(), 5);
  EXPECT_THAT(LogLines(), ElementsAre("* *TN* - USER ABORT    - John Smith"));
  EXPECT_THAT(Transcript(), HasSubstr("Returning you to the BBS...\r\n"));
  EXPECT_THAT(WhileConnected(SimLog()), Not(HasSubstr("DTR off")));
  EXPECT_EQ(DropFile().Image(), SampleCaller().Image());
}

}  // namespace
}  // namespace tornelle
