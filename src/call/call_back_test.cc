/*
 * Runs the whole call-back against a fake port, keyboard, clock and directory, with a scripted
 * peer playing both the modem and the caller. The fixture sets up a local call that succeeds, and
 * each test changes only what its case needs. Results are read from the exit code, the bytes sent,
 * the local screen, the commands dialled and the log.
 */
#include "call/call_back.h"

#include <gtest/gtest.h>

#include "testing/call_test_fixture.h"

namespace tornelle {
namespace {

constexpr char kInstructions[] =
    "\r\nPrepare for an incoming call to your system.  If your modem\r\n"
    "will not auto-answer then when you see the word RING on your screen\r\n"
    "type ATA and hit your <ENTER> key....\r\n\r\n"
    "When you are ready to start, Press <ENTER>.";

// A caller on line (carrier up) who has chosen 555-1234 and will press
// Enter at the instructions and give the right password when called back.
class CallBackTest : public CallFixture {
 protected:
  CallBackTest() {
    DoorConfig& c = run.Config;
    c.DIALPREFIX = "ATDT";
    c.OFFHOOK = "ATH1";
    c.ONHOOK = "ATH0";
    c.MODEMRESET = "NOATZ";
    c.MODEMINIT = "ATZ\r";
    c.SLOWMODEM = "OFF";
    c.MODEMTIMEOUT = 30;
    c.MAXATTEMPTS = 2;
    c.USERTIMEOUT = 60;
    c.SYSNAME1 = "THE BOARD";
    c.SYSNAME2 = "SOMEWHERE";
    c.VALIDGOODBYE = "valid.txt";
    c.INVALIDGOODBYE = "invalid.txt";
    c.LDGOODBYE = "ld.txt";
    // The goodbye files have to exist, or a run that reaches for one aborts, as the test without
    // the long-distance file shows.
    fake.dir.Write("valid.txt", "WELCOME\r\n");
    fake.dir.Write("invalid.txt", "SORRY\r\n");
    fake.dir.Write("ld.txt", "NO LONG DISTANCE\r\n");
    run.Call.LongDistanceAnswer = 'N';
    run.ExpectedPassword = "SECRET";
    fake.port.SetCarrier(true);
    // Each reply is given when its prompt appears. The password is typed in lower case against
    // SECRET and still validates, so case does not count.
    peer.answers = {{"Press <ENTER>.", "\r"}, {"carefully: ", "secret\r"}};
    peer.script = {{5, "CONNECT 2400\r\n", true}};
  }
  int CallBackExitCode(LongDistanceCalls calls = LongDistanceCalls::kMade) {
    // As the driver does: the validation's outcome ends the run.
    return EndingOf(run, [&] { throw RunEnded(CallBack(run, calls)); });
  }

  // ATDT is the DIALPREFIX set above; the commands in peer.dials begin with it.
  ScriptedPeer peer{fake.port, fake.keyboard, fake.clock, "ATDT"};
};

TEST_F(CallBackTest, RemoteCallIsDialledAndValidated) {
  EXPECT_EQ(CallBackExitCode(), kExitValidated);
  const std::string& sent = fake.port.sent();
  // The first \r comes from the caller's Enter and the two line ends belong to Click!. Then follow
  // OFFHOOK, ONHOOK, MODEMINIT with the \r of its own setting, and the prefix joined to the
  // number.
  EXPECT_TRUE(sent.starts_with(std::string(kInstructions) +
                               "\r\r\n\r\nClick!ATH1\r\nATH0\r\nATZ\rATDT5551234\r\n"))
      << sent;
  EXPECT_EQ(peer.dials, std::vector<std::string>{"ATDT5551234"});
  // Proceeding Normally is for the console alone: the bytes sent, matched above, go from the Enter
  // straight to Click!.
  EXPECT_NE(Local().find("\r\nProceeding Normally.\r\n\r\nClick!"), std::string::npos);
  EXPECT_NE(Local().find("Calling JOHN DOE at 5551234 : Attempt # 1 CONNECT 2400\r\n"),
            std::string::npos);
  EXPECT_EQ(LogLines(), std::vector<std::string>{"+ *TN* - VALIDATED     - JOHN DOE at 5551234"});
  // Two hang-ups releasing the line, one before the dial; none after.
  EXPECT_EQ(fake.port.dtr_changes().size(), 6u);
}

TEST_F(CallBackTest, LongDistanceAllowedDialsTheLeadingOne) {
  run.Call.LongDistanceAnswer = 'Y';
  // The dial string is formed again after the answer is set, since the answer alone does not
  // change it: with Y, 5551234 becomes 15551234.
  run.Call = CleanDialString(run.Call, run.Call.LongDistanceAnswer, run.Config);
  EXPECT_EQ(CallBackExitCode(), kExitValidated);
  EXPECT_EQ(peer.dials, std::vector<std::string>{"ATDT15551234"});
  EXPECT_EQ(LogLines(), std::vector<std::string>{"+ *TN* - VALIDATED     - JOHN DOE at 15551234"});
}

TEST_F(CallBackTest, LongDistanceAnswerNoIgnoresTheRefusal) {
  // The fixture's answer is N and the number has no leading 1, so the call is local and kRefused
  // has nothing to refuse.
  EXPECT_EQ(CallBackExitCode(LongDistanceCalls::kRefused), kExitValidated);
  EXPECT_EQ(peer.dials, std::vector<std::string>{"ATDT5551234"});
}

TEST_F(CallBackTest, LongDistanceRefusedLeavesTheCallerOnLine) {
  run.Call.LongDistanceAnswer = 'Y';
  run.Call = CleanDialString(run.Call, run.Call.LongDistanceAnswer, run.Config);
  EXPECT_EQ(CallBackExitCode(LongDistanceCalls::kRefused), kExitLongDistance);
  // The goodbye is all that was sent, so the refusal came before the instructions. DTR was not
  // touched either: the port is closed with the caller still connected.
  EXPECT_EQ(fake.port.sent(), "NO LONG DISTANCE\r\n");
  EXPECT_TRUE(fake.port.dtr_changes().empty());
  EXPECT_FALSE(fake.ports.is_open());
  EXPECT_NE(Local().find("\r\nLong Distance Checking enabled - informing user..."),
            std::string::npos);
  EXPECT_EQ(LogLines(), std::vector<std::string>{"  *TN* - LONG DISTANCE - JOHN DOE at 15551234"});
}

// A number written with the long-distance 1 is a long-distance call,
// whatever the caller answered and wherever the 1 stands.
TEST_F(CallBackTest, TheOneTheCallerWroteMakesALongDistanceCall) {
  run.Config.AreaCodes = {"217"};
  for (const char* chosen : {"-14155551234", "(1) 415 555 1234"}) {
    SCOPED_TRACE(chosen);
    // The ending of a pass closes the port, so the next one needs it opened again.
    run.line.OpenPort(run.Platform.ports, PortDeviceName(run.Config));
    run.Call.SelectedNumber = chosen;
    // With the answer N, the 1 can come only from the number as written.
    run.Call.LongDistanceAnswer = 'N';
    run.Call = CleanDialString(run.Call, run.Call.LongDistanceAnswer, run.Config);
    EXPECT_EQ(CallBackExitCode(LongDistanceCalls::kRefused), kExitLongDistance);
    EXPECT_TRUE(peer.dials.empty());
  }
  // The log grows over both passes; the two ways of writing the number give the same digits.
  EXPECT_EQ(LogLines(),
            (std::vector<std::string>{"  *TN* - LONG DISTANCE - JOHN DOE at 14155551234",
                                      "  *TN* - LONG DISTANCE - JOHN DOE at 14155551234"}));
}

TEST_F(CallBackTest, LongDistanceRefusedWithoutItsFileAbortsAfterTheLogLine) {
  run.Call.LongDistanceAnswer = 'Y';
  run.Call = CleanDialString(run.Call, run.Call.LongDistanceAnswer, run.Config);
  run.Config.LDGOODBYE = "";
  EXPECT_EQ(CallBackExitCode(LongDistanceCalls::kRefused), kExitFileMissing);
  // The long-distance line comes first, so the log still tells why the run was ending when the
  // missing file changed its exit code.
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"  *TN* - LONG DISTANCE - JOHN DOE at 15551234",
                                                  "! *TN* - ABORTED       - ", "  *TN* - ERR : "}));
}

TEST_F(CallBackTest, EveryAttemptBusyEndsAsNoConnect) {
  peer.script = {{1, "BUSY\r\n"}};
  EXPECT_EQ(CallBackExitCode(), kExitNotValidated);
  // One dial for each of the two attempts MAXATTEMPTS allows.
  EXPECT_EQ(peer.dials.size(), 2u);
  EXPECT_EQ(LogLines(), std::vector<std::string>{"  *TN* - NO CONNECT    - JOHN DOE at 5551234"});
}

// The line locked out is the number's ten digits: its seven alone would
// bar the same number in every area code.
TEST_F(CallBackTest, VoiceAnswerLocksTheNumberOut) {
  run.Config.BADNUMBER = "bad.lst";
  run.Config.BadNumberGiven = true;
  // The area code that completes the number: 555-1234 is dialled as 5551234 but locked out as
  // 217-555-1234.
  run.Config.AreaCodes = {"217"};
  peer.script = {{4, "VOICE\r\n"}};
  EXPECT_EQ(CallBackExitCode(), kExitVoice);
  EXPECT_EQ(fake.dir.Read("bad.lst"), "217-555-1234\r\n");
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"! *TN* - ABORTED       - JOHN DOE at 5551234",
                                                  "  *TN* - ERR : Voice Connection - 555-1234"}));
}

TEST_F(CallBackTest, LocalModeValidatesAtTheConsole) {
  // A baud rate of 0 makes the run a local one, in which nothing is dialled.
  SetBaudRate(0);
  peer.local = true;
  // A duplicate file is configured on purpose, so that its absence at the end comes from the local
  // run and not from a missing setting.
  run.Config.UserDirGiven = true;
  run.Config.USERDIR = "dupes.dat";
  EXPECT_EQ(CallBackExitCode(), kExitValidated);
  EXPECT_TRUE(peer.dials.empty());
  EXPECT_NE(Local().find("Initializing Modem using  0 baud.\r\n* LOCAL *\r\n"), std::string::npos);
  EXPECT_NE(
      fake.port.sent().find("ATZ\rATH1\r\n\r\n\r\n\r\nTornelle - Automatic Validation System"),
      std::string::npos)
      << "the off-hook command, then the greeting; no on-hook command";
  EXPECT_FALSE(fake.dir.Exists("dupes.dat")) << "no duplicate-number record for a local run";
}

}  // namespace
}  // namespace tornelle
