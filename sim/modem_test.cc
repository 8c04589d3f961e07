/*
 * Drives the modem through the simulator fixture on a virtual clock and compares the exact bytes
 * the door gets, the modem's state and the event log. A test builds a scenario from text, sends
 * bytes as the door, moves time on with RunUntil and takes the output since the last look with
 * TakeDte. Times are absolute seconds, so tests that run several cases work from now_ or set it
 * back to zero. Expected replies contain no echo unless the test leaves echo on, and output not
 * taken shows up in the next comparison.
 */
#include "sim/modem.h"

#include <gtest/gtest.h>

#include <functional>

#include "sim/sim_fixture_test.h"

namespace tornelle::sim {
namespace {

// Replies in the verbose format with the factory S3 and S4; tests that change the format or those
// registers spell out their own.
constexpr char kOk[] = "\r\nOK\r\n";
constexpr char kError[] = "\r\nERROR\r\n";

class ModemTest : public SimFixture {
 protected:
  // An idle modem in the command state with echo off, so replies read clean.
  void BuildQuiet(const std::string& extra = "") {
    // `extra` comes last, so a test can add rules and registers to the idle set-up.
    Build("start offline\necho off\n" + extra);
    TakeDte();
  }
  // The event log so far, without the time stamps.
  std::vector<std::string> Events() const {
    std::vector<std::string> events;
    for (const std::string& line : log_->lines()) {
      // Cuts through the first space, which ends the time stamp. A line without a space would be
      // kept whole, as npos + 1 is 0.
      events.push_back(line.substr(line.find(' ') + 1));
    }
    return events;
  }
  // Holds the call with +++ and its guard times.
  void Escape() {
    // One second before and one after match the factory guard time of 50 fiftieths. The clock ends
    // two seconds later than it started, which the timings in the callers rely on.
    double at = now_.count() / 1e9;
    RunUntil(at + 1);
    Send("+++");
    RunUntil(at + 2);
  }
};

TEST_F(ModemTest, AtPrefixInAnyCaseAndSeveralCommandsOnALine) {
  BuildQuiet();
  // Whatever the number of commands on a line, exactly one OK must come back.
  for (const char* line : {"ATZ\r", "at\r", "At\r", "aT\r", "ATE0V1S0=0&C1&D2\r",
                           "AT E0 V1 X4 L1 M0 &K0 \\N0\r", "AT+FCLASS=0\r", " \t AT\r"}) {
    Send(line);
    EXPECT_EQ(TakeDte(), kOk) << line;
  }
  // In turn: no AT, a switch above 1, a register above 255, an unknown character, a value above
  // 255, & without a letter, and a hook number above 1.
  for (const char* line :
       {"hello\r", "ATE5\r", "ATS300=1\r", "AT!\r", "ATS7=300\r", "AT&\r", "ATH2\r"}) {
    Send(line);
    EXPECT_EQ(TakeDte(), kError) << line;
  }
  Send("\r");  // an empty line gets no answer
  EXPECT_EQ(TakeDte(), "");
  // The length is given because the string would otherwise end at the NUL. The two OKs show that
  // the NUL did not become part of the second line.
  Send(std::string("AT\r\0AT\r", 7));  // a Telnet CR NUL
  EXPECT_EQ(TakeDte(), std::string(kOk) + kOk);
}

TEST_F(ModemTest, EchoesEachCharacterUntilE0) {
  Build("start offline\n");
  for (char c : std::string("ATE0\r")) {
    Send(std::string(1, c));
  }
  // The CR of ATE0 is echoed too, since echo goes out before the line runs.
  EXPECT_EQ(TakeDte(), std::string("ATE0\r") + kOk);
  Send("AT\r\n");
  EXPECT_EQ(TakeDte(), kOk);
  // Not echoed itself: echo comes on only when the CR runs the line.
  Send("ATE1\r");
  EXPECT_EQ(TakeDte(), kOk);
  Send("AT\r");
  EXPECT_EQ(TakeDte(), std::string("AT\r") + kOk);
}

TEST_F(ModemTest, CharactersOneAtATimeWithPausesMakeOneLine) {
  BuildQuiet();
  std::string init = "ATV1S0=0&D2\r";
  for (char c : init) {
    Send(std::string(1, c));
    // About 0.16 s passes after each key; the half-typed line has no time-out.
    RunUntil(now_.count() / 1e9 + 3 / 18.2);
  }
  EXPECT_EQ(TakeDte(), kOk);
  // One entry, because a line is logged when its CR arrives and not character by character.
  EXPECT_EQ(log_->Find("DTE"), std::vector<std::string>{"DTE \"ATV1S0=0&D2\""});
}

TEST_F(ModemTest, SRegistersAndResets) {
  BuildQuiet("register S7=30\n");
  Send("ATS0?\r");
  EXPECT_EQ(TakeDte(), std::string("\r\n000\r\n") + kOk);
  // No separator is needed: the digits of the first value end at the next S.
  Send("ATS0=2S7=45\r");
  TakeDte();
  EXPECT_EQ(modem_->s_register(0), 2);
  EXPECT_EQ(modem_->s_register(7), 45);
  Send("ATZ\r");
  EXPECT_EQ(TakeDte(), kOk);
  // S0 was not in the scenario and returns to its factory 0, while S7 below returns to the
  // scenario's 30.
  EXPECT_EQ(modem_->s_register(0), 0);
  EXPECT_EQ(modem_->s_register(7), 30) << "the scenario's value is the reset value";
  // Typed with echo still off, so only the numeric result comes back.
  Send("ATE1V0S0=3\r");
  EXPECT_EQ(TakeDte(), "0\r") << "numeric results after V0";
  Send("AT&F\r");
  EXPECT_EQ(TakeDte(), std::string("AT&F\r") + kOk) << "echoed as typed, answered as reset";
  EXPECT_FALSE(modem_->echo());
  EXPECT_TRUE(modem_->verbose());
  EXPECT_EQ(modem_->s_register(0), 0);
}

TEST_F(ModemTest, QuietGivesNoResults) {
  BuildQuiet();
  // Even this line gets no OK, because Q1 has taken effect by the time its result is due.
  Send("ATQ1\r");
  Send("AT\r");
  EXPECT_EQ(TakeDte(), "");
}

TEST_F(ModemTest, HookCommands) {
  BuildQuiet();
  Send("ATH1\r");
  EXPECT_TRUE(modem_->off_hook());
  Send("ATH0\r");
  EXPECT_FALSE(modem_->off_hook());
  Send("ATH\r");
  // Three OKs and no NO CARRIER: without a call, H0 only puts the line on hook.
  EXPECT_EQ(TakeDte(), std::string(kOk) + kOk + kOk);
}

TEST_F(ModemTest, OutcomesForSuccessiveAttemptsAndTheLastRepeats) {
  BuildQuiet(
      "dial 555-1234 busy, no-dial-tone after 1s, voice after 2s, no-answer after 5s\n"
      "dial default no-carrier after 4s\n");
  struct Case {
    const char* command;
    double wait;
    const char* result;
  };
  // The first five spell one number in different ways and so walk down one list; the fifth dial
  // repeats the fourth outcome. 5550000 has no rule and takes the default. Busy names no "after"
  // and uses its own 3 seconds.
  const Case cases[] = {
      {"ATDT5551234\r\n", 3, "\r\nBUSY\r\n"},     {"ATDT555-1234\r\n", 1, "\r\nNO DIAL TONE\r\n"},
      {"ATDP 555 1234\r\n", 2, "\r\nVOICE\r\n"},  {"ATD5551234\r\n", 5, "\r\nNO ANSWER\r\n"},
      {"ATD5551234\r\n", 5, "\r\nNO ANSWER\r\n"}, {"ATDT5550000\r\n", 4, "\r\nNO CARRIER\r\n"},
  };
  for (const Case& c : cases) {
    double start = now_.count() / 1e9;
    Send(c.command);
    // Checking 10 ms before the due time and again at it pins the delay from both sides. The line
    // feed after each CR must not abort the dial either.
    RunUntil(start + c.wait - 0.01);
    EXPECT_EQ(TakeDte(), "") << c.command << " answered too early";
    RunUntil(start + c.wait);
    EXPECT_EQ(TakeDte(), c.result) << c.command;
    EXPECT_EQ(modem_->state(), Modem::State::kCommand);
  }
  EXPECT_EQ(modem_->dialled()[2], "P 555 1234") << "the dial string exactly as sent";
  EXPECT_EQ(log_->Find("DIAL")[0], "DIAL \"T5551234\" attempt=1 outcome=busy");
}

TEST_F(ModemTest, ConnectSendsConnectThenRaisesCarrier) {
  BuildQuiet("dial 5551234 connect 9600 after 3s\n");
  std::string seen_when_carrier_rose;
  // Output still collects in dte_, so the second function can copy what the door had received at
  // the moment carrier rose.
  modem_->SetOutput({[this](std::string_view b) { dte_.append(b); },
                     [&](bool on) {
                       if (on) {
                         seen_when_carrier_rose = dte_;
                       }
                     }});
  Send("ATDT5551234\r\n");
  RunUntil(2.9);
  EXPECT_FALSE(modem_->carrier());
  RunUntil(3);
  EXPECT_TRUE(modem_->carrier());
  EXPECT_EQ(seen_when_carrier_rose, "\r\nCONNECT 9600\r\n");
  EXPECT_EQ(modem_->state(), Modem::State::kOnline);
  EXPECT_TRUE(caller_->online());
}

TEST_F(ModemTest, KeyDuringDialAborts) {
  BuildQuiet("dial default connect after 5s\n");
  Send("ATD123\r\n");
  RunUntil(1);
  Send("x");
  EXPECT_EQ(TakeDte(), "\r\nNO CARRIER\r\n");
  // Runs past the 5 seconds at which the dial would have connected, to show that the outcome was
  // really cancelled.
  RunUntil(10);
  EXPECT_FALSE(modem_->carrier());
}

TEST_F(ModemTest, DtrDropHangsUpAndIgnoresCommandsWhileLow) {
  Build("start online 2400\n");
  EXPECT_EQ(carrier_events_, std::vector<bool>{true});
  EXPECT_TRUE(caller_->online());
  modem_->SetDtr(false, now_);
  EXPECT_EQ(carrier_events_, (std::vector<bool>{true, false}));
  EXPECT_FALSE(caller_->online());
  EXPECT_EQ(modem_->state(), Modem::State::kCommand);
  // Throws away the NO CARRIER that the drop caused.
  TakeDte();
  Send("ATZ\r");
  EXPECT_EQ(TakeDte(), "") << "not listening with DTR low";
  modem_->SetDtr(true, now_);
  Send("ATZ\r");
  // A single echo and a single OK show that the line sent with DTR low was neither echoed nor
  // kept.
  EXPECT_EQ(TakeDte(), std::string("ATZ\r") + kOk);
}

TEST_F(ModemTest, DtrDropAbortsADial) {
  BuildQuiet("dial default connect after 5s\n");
  Send("ATD123\r\n");
  // The drop comes before the 5 seconds are up, and running to 10 shows the call does not come
  // through later.
  modem_->SetDtr(false, now_);
  RunUntil(10);
  EXPECT_FALSE(modem_->carrier());
  EXPECT_EQ(modem_->state(), Modem::State::kCommand);
}

TEST_F(ModemTest, AmpersandD0IgnoresDtr) {
  Build("start online\n");
  Send("no effect on line");  // data to the caller
  modem_->SetDtr(false, now_);
  // The drop ends the call, which puts the modem back in the command state for the AT&D0 below.
  EXPECT_FALSE(modem_->carrier()) << "&D2 by default";
  modem_->SetDtr(true, now_);
  Send("AT&D0\r");
  modem_->SetDtr(false, now_);
  // Sent with DTR low: under &D2 it would have been ignored and the state would still be kCommand.
  Send("ATDT1\r");
  EXPECT_EQ(modem_->state(), Modem::State::kDialing) << "still listening";
}

// With &D0 a DTR drop neither ends a call nor stops a dial.
TEST_F(ModemTest, AmpersandD0KeepsTheCallAndTheDial) {
  Build("start online\necho off\ndial default connect after 2s\n");
  Escape();
  // Sets the mode and returns to the held call in one line. The OK checked below belongs to the
  // escape, as O answers with CONNECT alone.
  Send("AT&D0O\r");
  EXPECT_EQ(TakeDte(), "\r\nOK\r\n\r\nCONNECT 2400\r\n");
  modem_->SetDtr(false, now_);
  EXPECT_TRUE(modem_->carrier());
  EXPECT_TRUE(caller_->online());
  EXPECT_EQ(log_->Find("HANGUP"), std::vector<std::string>{});
  modem_->SetDtr(true, now_);
  Escape();
  // The held call has to go first, since a dial is refused while carrier is up.
  Send("ATH0\r");
  Send("ATD1\r");
  modem_->SetDtr(false, now_);
  RunUntil(now_.count() / 1e9 + 2);
  EXPECT_TRUE(modem_->carrier()) << "the dial went on";
}

// A modem stored with &D0 ignores DTR from the start, and again after ATZ;
// an escape character above 127 turns the escape off.
TEST_F(ModemTest, ScenarioDtrModeAndAnEscapeTurnedOff) {
  Build("start online\necho off\ndtr-mode 0\nregister S2=200\n");
  modem_->SetDtr(false, now_);
  EXPECT_TRUE(modem_->carrier());
  modem_->SetDtr(true, now_);
  Escape();
  // 0xc8 is 200, the value just given to S2, so these would match if values above 127 were not
  // ruled out.
  Send(std::string("\xc8\xc8\xc8", 3));
  RunUntil(now_.count() / 1e9 + 2);
  EXPECT_EQ(modem_->state(), Modem::State::kOnline) << "neither +++ nor S2's own character";
  EXPECT_EQ(TakeDte(), "");

  Build("start offline\necho off\ndtr-mode 0\n");
  // &D2 is set and then undone by the Z on the same line; had it stayed, the DTR drop below would
  // end the dial.
  Send("AT&D2Z\r");
  Send("ATD1\r");
  modem_->SetDtr(false, now_);
  EXPECT_EQ(modem_->state(), Modem::State::kDialing) << "Z restored the scenario's &D0";
}

TEST_F(ModemTest, DataPassesBothWaysOnLineAndCarrierLossReportsNoCarrier) {
  Build(
      "start online\n"
      "script first-call\n"
      "  expect \"Name?\" pause 1s\n"
      "  send \"Joe\\r\"\n"
      "  drop\n"
      "end\n");
  Send("Name?");
  RunUntil(0.99);
  EXPECT_EQ(TakeDte(), "");
  RunUntil(1);
  // The caller's last keys reach the door before the result for the hang-up.
  EXPECT_EQ(TakeDte(), "Joe\r\r\nNO CARRIER\r\n");
  EXPECT_FALSE(modem_->carrier());
  EXPECT_EQ(modem_->state(), Modem::State::kCommand);
  // The transcript holds what the caller received, so their own "Joe" is not in it.
  EXPECT_EQ(caller_->transcript(), "Name?");
}

TEST_F(ModemTest, AnswerWithNoCallerGivesNoCarrierAfterS7) {
  BuildQuiet("register S7=20\n");
  Send("ATA\r");
  EXPECT_EQ(modem_->state(), Modem::State::kAnswering);
  EXPECT_TRUE(modem_->off_hook());
  // S7=20 puts the end of the wait at exactly 20 s, so nothing may come at 19.9.
  RunUntil(19.9);
  EXPECT_EQ(TakeDte(), "");
  RunUntil(20);
  EXPECT_EQ(TakeDte(), "\r\nNO CARRIER\r\n");
  EXPECT_EQ(modem_->state(), Modem::State::kCommand);
  EXPECT_FALSE(modem_->off_hook());
  EXPECT_EQ(log_->Find("ANSWER"), std::vector<std::string>{"ANSWER"});
}

TEST_F(ModemTest, EscapeWithGuardTimesKeepsTheCallForOAndH0) {
  Build("start online 2400\necho off\n");
  Send("text+++");  // no quiet second before it: plain data
  RunUntil(3);
  EXPECT_EQ(modem_->state(), Modem::State::kOnline);
  // Three seconds after the last data, so the quiet before is long enough and the escape falls due
  // at 3 + 1 = 4.
  Send("+++");
  RunUntil(3.99);
  EXPECT_EQ(modem_->state(), Modem::State::kOnline);
  RunUntil(4);
  EXPECT_EQ(TakeDte(), kOk);
  EXPECT_EQ(modem_->state(), Modem::State::kCommand);
  EXPECT_TRUE(modem_->carrier()) << "the call is held";
  Send("ATO\r");
  EXPECT_EQ(TakeDte(), "\r\nCONNECT 2400\r\n");
  EXPECT_EQ(modem_->state(), Modem::State::kOnline);
  RunUntil(6);
  Send("+++");
  RunUntil(7);
  Send("ATH0\r");
  EXPECT_FALSE(modem_->carrier());
  EXPECT_FALSE(caller_->online());
  // Nine plus signs: three sent as plain data and three for each of the two escapes. The commands
  // typed while the call was held are missing, as they should be.
  EXPECT_EQ(caller_->transcript(), "text+++++++++") << "the escape reaches the caller too";
}

TEST_F(ModemTest, RepeatLastCommand) {
  BuildQuiet();
  Send("ATS0=1\r");
  // Runs as soon as the slash arrives, with no CR after it.
  Send("A/");
  EXPECT_EQ(TakeDte(), std::string(kOk) + kOk);
  EXPECT_EQ(modem_->s_register(0), 1);
}

// ATV0: each result is its number and a CR; CONNECT has a number for each
// rate, and a rate without one of its own is plain CONNECT.
TEST_F(ModemTest, NumericResultCodesInV0) {
  struct Case {
    const char* outcome;
    const char* code;
  };
  // A bare "connect" takes the default rate of 2400 and so gives 10; 33600 has no code and falls
  // back to 1.
  const Case cases[] = {
      {"connect 300", "1\r"},    {"connect 1200", "5\r"},   {"connect 2400", "10\r"},
      {"connect 4800", "11\r"},  {"connect 9600", "12\r"},  {"connect 14400", "13\r"},
      {"connect 19200", "14\r"}, {"connect 28800", "15\r"}, {"connect 57600", "18\r"},
      {"connect 33600", "1\r"},  {"connect", "10\r"},       {"busy", "7\r"},
      {"no-dial-tone", "6\r"},   {"voice", "26\r"},         {"no-answer", "8\r"},
      {"no-carrier", "3\r"},
  };
  // All cases become one default list, so each dial of the same number takes the next outcome in
  // table order.
  std::string outcomes;
  for (const Case& c : cases) {
    outcomes += std::string(outcomes.empty() ? "" : ", ") + c.outcome + " after 1s";
  }
  BuildQuiet("verbose off\ndial default " + outcomes + "\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outcome);
    Send("ATD1\r");
    RunUntil(now_.count() / 1e9 + 1);
    EXPECT_EQ(TakeDte(), c.code);
    if (modem_->carrier()) {
      // The call must be ended before the next round, or the next ATD would be refused with ERROR.
      modem_->SetDtr(false, now_);
      EXPECT_EQ(TakeDte(), "3\r") << "NO CARRIER after the hang-up";
      modem_->SetDtr(true, now_);
    }
  }
  // X9 is out of range and O has no call to return to. The last answer is already in words because
  // V1 acts before its own result is formed.
  for (auto [command, code] : {std::pair{"AT\r", "0\r"}, std::pair{"ATX9\r", "4\r"},
                               std::pair{"ATO\r", "3\r"}, std::pair{"ATV1\r", "\r\nOK\r\n"}}) {
    Send(command);
    EXPECT_EQ(TakeDte(), code) << command;
  }
}

// The rate of the call the door starts in is 2400 unless the scenario
// names one: in the log, and when ATO goes back to the held call.
TEST_F(ModemTest, FirstCallRateIs2400ByDefault) {
  // The third scenario shows that the later start line wins, the fourth that connect-rate leaves
  // the first call's rate alone.
  for (const char* scenario : {"", "start online\n", "start offline\nstart online\n",
                               "connect-rate 9600\nstart online\n"}) {
    SCOPED_TRACE(scenario);
    // Each round builds a new simulation, so its clock starts from zero again.
    now_ = MonoTime(0);
    Build(std::string(scenario) + "echo off\n");
    EXPECT_EQ(log_->Find("START"), std::vector<std::string>{"START online 2400"});
    Escape();
    TakeDte();
    Send("ATO\r");
    EXPECT_EQ(TakeDte(), "\r\nCONNECT 2400\r\n");
  }
}

// H, A/ and its missing last line each leave their entry in the event log.
TEST_F(ModemTest, EventLogNamesHookCommandsAndRepeats) {
  BuildQuiet();
  Send("A/");
  Send("ATH1\r");
  Send("ATH0\r");
  Send("ATH1\r");
  // Repeats ATH1, the last line run. A/ is logged without quotes and without the line it stands
  // for, so HOOK off is what shows the command ran.
  Send("a/");
  Send("ATH\r");
  EXPECT_EQ(Events(), (std::vector<std::string>{
                          "START offline",
                          "DTE A/",
                          "RESULT ERROR",  // nothing to repeat yet
                          "DTE \"ATH1\"",
                          "HOOK off",
                          "RESULT OK",
                          "DTE \"ATH0\"",
                          "HOOK on",
                          "RESULT OK",
                          "DTE \"ATH1\"",
                          "HOOK off",
                          "RESULT OK",
                          "DTE A/",
                          "HOOK off",
                          "RESULT OK",
                          "DTE \"ATH\"",
                          "HOOK on",
                          "RESULT OK",
                      }));
  EXPECT_FALSE(modem_->off_hook());
}

// Every way a call ends, as the event log tells it: the caller's line
// goes dead when the door hangs up, not when the caller does.
TEST_F(ModemTest, EventLogOfTheCallEnding) {
  // The entries every call in this test begins with; each case adds what its own ending appends.
  const std::vector<std::string> start{"START online 2400", "CARRIER on",
                                       "CALLER on-line first-call"};
  struct Case {
    const char* what;
    std::function<void()> end;
    std::vector<std::string> events;
  };
  // A DTR drop reports NO CARRIER, while H0 and Z answer OK instead. H0 also logs the hook, Z does
  // not. When the caller hangs up there is neither HANGUP nor line-dead.
  const Case cases[] = {
      {"DTR dropped",
       [&] { modem_->SetDtr(false, now_); },
       {"DTR off", "HANGUP", "CARRIER off", "CALLER line-dead", "RESULT NO CARRIER"}},
      {"H0 after an escape",
       [&] {
         Escape();
         Send("ATH0\r");
       },
       {"ESCAPE", "RESULT OK", "DTE \"ATH0\"", "HANGUP", "CARRIER off", "CALLER line-dead",
        "HOOK on", "RESULT OK"}},
      {"Z after an escape",
       [&] {
         Escape();
         Send("ATZ\r");
       },
       {"ESCAPE", "RESULT OK", "DTE \"ATZ\"", "HANGUP", "CARRIER off", "CALLER line-dead",
        "RESULT OK"}},
      {"the caller hangs up",
       [&] { caller_->Drop(now_); },
       {"CALLER drop", "REMOTE-HANGUP", "CARRIER off", "RESULT NO CARRIER"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    now_ = MonoTime(0);
    Build("start online\necho off\n");
    c.end();
    std::vector<std::string> expected = start;
    expected.insert(expected.end(), c.events.begin(), c.events.end());
    EXPECT_EQ(Events(), expected);
    EXPECT_FALSE(caller_->online());
    EXPECT_FALSE(modem_->carrier());
  }
}

// The command line as a person types it: backspace (S5) takes back a
// character, every letter of the alphabet is a command, and the commands
// with a text answer give it before OK.
TEST_F(ModemTest, CommandLineEditingAndTheRestOfTheCommandSet) {
  BuildQuiet("dial 5551234 connect after 1s\n");
  struct Case {
    std::string line;
    std::string answer;
  };
  // The cases share one modem and their order matters. S5=127 makes 0x7f the backspace, which
  // turns the bad ATX9 into a valid ATX. "S7=" stores 0, so the next query shows 000. The third \b
  // in the second case meets an empty line and does nothing.
  const Case cases[] = {
      {"ATX\b\r", kOk},
      {"AT\b\b\bATE0\r", kOk},
      {"ATS5=127\r", kOk},
      {"ATX9\x7f\r", kOk},  // the new backspace
      {"ATB0C1F1G0J0K0N1PR0TU0W0Y0\r", kOk},
      {"AT&K3\\N2%C0#B1-K0\r", kOk},
      {"ATX7L3M3X0L0M0\r", kOk},
      {"ATI\r", std::string("\r\nTornelle simulated modem\r\n") + kOk},
      {"ATS7?S7=\r", std::string("\r\n050\r\n") + kOk},
      {"ATS7?\r", std::string("\r\n000\r\n") + kOk},
      {"ATS7\r", kError},
      {"ATS255=255\r", kOk},
      {"ATS0=256\r", kError},
      {"ATS256=1\r", kError},
      {"AT5\r", kError},
      {"AT&D4\r", kError},
      {"ATX8\r", kError},
      {"ATL4\r", kError},
      {"ATM4\r", kError},
      {"ATQ2\r", kError},
      {"ATV2\r", kError},
      {"ATDT555-1234;\r", kOk},
  };
  for (const Case& c : cases) {
    Send(c.line);
    EXPECT_EQ(TakeDte(), c.answer) << QuoteText(c.line);
  }
  EXPECT_EQ(modem_->state(), Modem::State::kCommand) << "a dial with ; stays in command state";
  EXPECT_TRUE(modem_->off_hook());
  // The rule for 5551234 is not consulted, so the entry has no attempt or outcome.
  EXPECT_EQ(log_->Find("DIAL"),
            std::vector<std::string>{"DIAL \"T555-1234;\" stay-in-command-state"});
  // Well past the 1 second after which that rule would have connected.
  RunUntil(10);
  EXPECT_EQ(TakeDte(), "") << "and nothing follows it";
}

// With the call held after +++, a dial is refused until the call is gone.
TEST_F(ModemTest, DialWhileTheCallIsHeldIsAnError) {
  Build("start online\necho off\ndial default connect after 1s\n");
  Escape();
  EXPECT_EQ(TakeDte(), kOk);
  Send("ATDT1\r");
  EXPECT_EQ(TakeDte(), kError);
  // The refusal comes before the dial string is recorded, so it does not count as an attempt
  // either.
  EXPECT_TRUE(modem_->dialled().empty());
  Send("ATH0\r");
  Send("ATDT1\r");
  RunUntil(now_.count() / 1e9 + 1);
  EXPECT_EQ(TakeDte(), std::string(kOk) + "\r\nCONNECT 2400\r\n");
}

// With no "after", each outcome takes its own time; no-answer and
// no-carrier take S7 seconds, and silent never answers.
TEST_F(ModemTest, DefaultDelayOfEachOutcome) {
  BuildQuiet(
      "register S7=20\n"
      "dial 1 connect\ndial 2 busy\ndial 3 no-dial-tone\ndial 4 voice\n"
      "dial 5 no-answer\ndial 6 no-carrier\n");
  struct Case {
    const char* number;
    double delay;
    const char* result;
  };
  const Case cases[] = {
      {"1", 6, "\r\nCONNECT 2400\r\n"}, {"2", 3, "\r\nBUSY\r\n"},
      {"3", 2, "\r\nNO DIAL TONE\r\n"}, {"4", 8, "\r\nVOICE\r\n"},
      {"5", 20, "\r\nNO ANSWER\r\n"},   {"6", 20, "\r\nNO CARRIER\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    double start = now_.count() / 1e9;
    Send(std::string("ATD") + c.number + "\r");
    // Each delay is checked 10 ms early and then on time.
    RunUntil(start + c.delay - 0.01);
    EXPECT_EQ(TakeDte(), "");
    EXPECT_TRUE(modem_->off_hook()) << "while dialling";
    RunUntil(start + c.delay);
    EXPECT_EQ(TakeDte(), c.result);
    EXPECT_EQ(modem_->off_hook(), modem_->carrier()) << "on hook again unless connected";
    // Hangs up after the one case that connects, so the next dial is not refused; TakeDte then
    // discards the NO CARRIER. For the others the drop changes nothing.
    modem_->SetDtr(false, now_);
    modem_->SetDtr(true, now_);
    TakeDte();
  }
  // Overrides the scenario's 20, so the same number now gives up after 5 seconds.
  Send("ATS7=5\r");
  TakeDte();
  double start = now_.count() / 1e9;
  Send("ATD5\r");
  RunUntil(start + 5);
  EXPECT_EQ(TakeDte(), "\r\nNO ANSWER\r\n") << "S7 as it is at the dial";
}

TEST_F(ModemTest, SilentOutcomeNeverAnswers) {
  BuildQuiet("dial default silent\n");
  Send("ATD1\r\n");
  // Neither the modem nor the idle caller has anything due, so a driver could sleep indefinitely.
  EXPECT_EQ(modem_->NextEventTime(), MonoTime::max());
  RunUntil(600);
  EXPECT_EQ(TakeDte(), "");
  EXPECT_EQ(modem_->state(), Modem::State::kDialing);
  EXPECT_TRUE(modem_->off_hook());
  // A CR aborts the dial, though the line feed that followed the dial command did not.
  Send("\r");
  EXPECT_EQ(TakeDte(), "\r\nNO CARRIER\r\n");
  EXPECT_FALSE(modem_->off_hook());
  EXPECT_EQ(log_->Find("ABORT"), std::vector<std::string>{"ABORT key during call set-up"});
}

// &D3 also resets when DTR drops; Q1 keeps the results quiet but logged.
TEST_F(ModemTest, AmpersandD3ResetsAndQuietResultsAreLogged) {
  BuildQuiet("register S0=0\n");
  // Changes four settings at once, so that the checks after the DTR drop show each of them
  // restored.
  Send("AT&D3E1S0=2Q1\r");
  EXPECT_EQ(TakeDte(), "") << "quiet";
  EXPECT_EQ(log_->Find("RESULT"), std::vector<std::string>{"RESULT OK"});
  modem_->SetDtr(false, now_);
  modem_->SetDtr(true, now_);
  EXPECT_FALSE(modem_->echo());
  EXPECT_EQ(modem_->s_register(0), 0);
  Send("AT\r");
  EXPECT_EQ(TakeDte(), kOk) << "Q0 again after the reset";
  Send("AT&D\r");  // &D alone is &D0
  TakeDte();
  modem_->SetDtr(false, now_);
  Send("AT\r");
  EXPECT_EQ(TakeDte(), kOk) << "DTR ignored";
}

// Keys the caller types while the call is held reach nobody.
TEST_F(ModemTest, CallerKeysDuringAnEscapeAreLost) {
  Build("start online\necho off\nscript first-call\n  pause 3s\n  send \"lost\"\nend\n");
  Escape();
  EXPECT_EQ(TakeDte(), kOk);
  // The escape completes at 2 s and the script types at 3 s, while the call is held.
  RunUntil(4);
  EXPECT_EQ(TakeDte(), "");
  Send("ATO\r");
  // CONNECT alone: the keys were not saved up for the return to the call.
  EXPECT_EQ(TakeDte(), "\r\nCONNECT 2400\r\n");
}

// The factory S registers, and the characters S3 and S4 give the command
// line and the results.
TEST_F(ModemTest, FactoryRegistersAndTheLineCharacters) {
  BuildQuiet();
  const std::pair<int, int> factory[] = {{0, 0},  {2, 43}, {3, 13}, {4, 10},  {5, 8},   {6, 2},
                                         {7, 50}, {8, 2},  {9, 6},  {10, 14}, {11, 95}, {12, 50}};
  for (auto [reg, value] : factory) {
    EXPECT_EQ(modem_->s_register(reg), value) << "S" << reg;
  }
  // 64 is '@' and 35 is '#'. The line itself still ends with CR, since S3 changes only when the
  // line runs.
  Send("ATS3=64S4=35\r");
  EXPECT_EQ(TakeDte(), "@#OK@#") << "the answer to the line that set them uses them";
  Send("ATV0@");
  EXPECT_EQ(TakeDte(), "0@");
  // Ended by the '@' still in S3; the reset puts CR, LF and words back before the OK is formed.
  Send("AT&F@");
  EXPECT_EQ(TakeDte(), kOk);
  Send("ATZE1\r");
  EXPECT_EQ(TakeDte(), kOk);
  EXPECT_FALSE(modem_->echo()) << "Z ends the line: E1 after it is not run";
  // This is 2^32 + 1, which would become a valid 1 if it wrapped in 32 bits.
  Send("ATS0=4294967297\r");
  EXPECT_EQ(TakeDte(), kError) << "a huge number does not wrap round";
}

// Data within the guard time after +++ cancels the escape, and the call
// goes on; another + starts no escape of its own.
TEST_F(ModemTest, DataAfterThePlusSignsCancelsTheEscape) {
  Build("start online\necho off\n");
  RunUntil(1);
  Send("+++");
  RunUntil(1.5);
  // The escape would have come at 1 + 1 = 2 s; this byte at 1.5 s cancels it.
  Send("x");
  RunUntil(5);
  EXPECT_EQ(modem_->state(), Modem::State::kOnline);
  EXPECT_EQ(TakeDte(), "");
  // The quiet before it is long enough, so it is the fourth plus sign that undoes the escape armed
  // by the third.
  Send("++++");
  RunUntil(7);
  EXPECT_EQ(modem_->state(), Modem::State::kOnline) << "four plus signs are data";
  Send("ATS12=25\r");  // on line this is data for the caller, not a command
  RunUntil(8);
  // Exactly one second after the data sent at 7 s: a quiet equal to the guard time is enough.
  Send("+++");
  RunUntil(9);
  EXPECT_EQ(TakeDte(), kOk);
  EXPECT_EQ(log_->Find("ESCAPE").size(), 1u);
}

// Attempts are counted for each number on its own, and for the numbers
// without a line of their own together.
TEST_F(ModemTest, AttemptsAreCountedPerNumber) {
  BuildQuiet(
      "dial 1 busy after 1s, voice after 1s\n"
      "dial 2 no-answer after 1s, no-dial-tone after 1s\n"
      "dial default no-carrier after 1s, connect after 1s\n");
  // 3 and 4 have no rule and share the default list, so 4 gets its second outcome. The dial that
  // connects stands last, since carrier would make any later one an error.
  const std::pair<const char*, const char*> dials[] = {
      {"1", "\r\nBUSY\r\n"},         {"2", "\r\nNO ANSWER\r\n"}, {"3", "\r\nNO CARRIER\r\n"},
      {"2", "\r\nNO DIAL TONE\r\n"}, {"1", "\r\nVOICE\r\n"},     {"4", "\r\nCONNECT 2400\r\n"},
  };
  for (auto [number, result] : dials) {
    Send(std::string("ATD") + number + "\r");
    RunUntil(now_.count() / 1e9 + 1);
    EXPECT_EQ(TakeDte(), result) << number;
  }
  // The logged attempt is 6, counting all dials, although 4 itself was dialled once.
  EXPECT_EQ(log_->Find("DIAL").back(), "DIAL \"4\" attempt=6 outcome=connect");
}

// The quiet before +++ is the whole guard time, counted from the last data
// or from the moment the carrier came up.
TEST_F(ModemTest, GuardTimeBeforeTheEscape) {
  Build("start offline\necho off\ndial default connect after 1s\n");
  Send("ATD1\r");
  RunUntil(1);
  ASSERT_TRUE(modem_->carrier());
  TakeDte();
  RunUntil(1.99);
  Send("+++");  // 0.99 s after the carrier came up
  RunUntil(4);
  EXPECT_EQ(modem_->state(), Modem::State::kOnline);
  Send("data");
  RunUntil(4.99);
  Send("+++");
  RunUntil(7);
  EXPECT_EQ(modem_->state(), Modem::State::kOnline) << "0.99 s after data";
  EXPECT_EQ(TakeDte(), "");
  // The early plus signs at 4.99 s were data themselves, so the quiet now runs from them to 7 s.
  Send("+++");  // 2 s of quiet
  RunUntil(8);
  EXPECT_EQ(TakeDte(), kOk);
  EXPECT_EQ(modem_->state(), Modem::State::kCommand);
}

// DTR dropped in the command state throws away a half-typed line and puts
// a line taken off hook with H1 back on hook.
TEST_F(ModemTest, DtrDropInTheCommandState) {
  BuildQuiet();
  Send("ATH1\r");
  Send("AT");
  EXPECT_TRUE(modem_->off_hook());
  modem_->SetDtr(false, now_);
  modem_->SetDtr(true, now_);
  EXPECT_FALSE(modem_->off_hook());
  TakeDte();
  // Had "AT" survived the drop, this would complete ATZ and answer OK; alone it is too short to be
  // a command line.
  Send("Z\r");
  EXPECT_EQ(TakeDte(), kError) << "the AT typed before the drop is gone";
  EXPECT_EQ(log_->Find("HANGUP"), std::vector<std::string>{}) << "no call to hang up";
}

}  // namespace
}  // namespace tornelle::sim
