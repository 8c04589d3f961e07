#include "sim/modem.h"

#include <gtest/gtest.h>

#include "sim/sim_fixture_test.h"

namespace tornelle::sim {
namespace {

constexpr char kOk[] = "\r\nOK\r\n";
constexpr char kError[] = "\r\nERROR\r\n";

class ModemTest : public SimFixture {
 protected:
  // An idle modem in the command state with echo off, so replies read clean.
  void BuildQuiet(const std::string& extra = "") {
    Build("start offline\necho off\n" + extra);
    TakeDte();
  }
};

TEST_F(ModemTest, AtPrefixInAnyCaseAndSeveralCommandsOnALine) {
  BuildQuiet();
  for (const char* line : {"ATZ\r", "at\r", "At\r", "aT\r", "ATE0V1S0=0&C1&D2\r",
                           "AT E0 V1 X4 L1 M0 &K0 \\N0\r", "AT+FCLASS=0\r"}) {
    Send(line);
    EXPECT_EQ(TakeDte(), kOk) << line;
  }
  for (const char* line :
       {"hello\r", "ATE5\r", "ATS300=1\r", "AT!\r", "ATS7=300\r", "AT&\r", "ATH2\r"}) {
    Send(line);
    EXPECT_EQ(TakeDte(), kError) << line;
  }
  Send("\r");  // an empty line gets no answer
  EXPECT_EQ(TakeDte(), "");
  Send(std::string("AT\r\0AT\r", 7));  // a Telnet CR NUL
  EXPECT_EQ(TakeDte(), std::string(kOk) + kOk);
}

TEST_F(ModemTest, EchoesEachCharacterUntilE0) {
  Build("start offline\n");
  for (char c : std::string("ATE0\r")) {
    Send(std::string(1, c));
  }
  EXPECT_EQ(TakeDte(), std::string("ATE0\r") + kOk);
  Send("AT\r\n");
  EXPECT_EQ(TakeDte(), kOk);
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
    RunUntil(now_.count() / 1e9 + 3 / 18.2);
  }
  EXPECT_EQ(TakeDte(), kOk);
  EXPECT_EQ(log_->Find("DTE"), std::vector<std::string>{"DTE \"ATV1S0=0&D2\""});
}

TEST_F(ModemTest, SRegistersAndResets) {
  BuildQuiet("register S7=30\n");
  Send("ATS0?\r");
  EXPECT_EQ(TakeDte(), std::string("\r\n000\r\n") + kOk);
  Send("ATS0=2S7=45\r");
  TakeDte();
  EXPECT_EQ(modem_->s_register(0), 2);
  EXPECT_EQ(modem_->s_register(7), 45);
  Send("ATZ\r");
  EXPECT_EQ(TakeDte(), kOk);
  EXPECT_EQ(modem_->s_register(0), 0);
  EXPECT_EQ(modem_->s_register(7), 30) << "the scenario's value is the reset value";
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
  const Case cases[] = {
      {"ATDT5551234\r\n", 3, "\r\nBUSY\r\n"},     {"ATDT555-1234\r\n", 1, "\r\nNO DIAL TONE\r\n"},
      {"ATDP 555 1234\r\n", 2, "\r\nVOICE\r\n"},  {"ATD5551234\r\n", 5, "\r\nNO ANSWER\r\n"},
      {"ATD5551234\r\n", 5, "\r\nNO ANSWER\r\n"}, {"ATDT5550000\r\n", 4, "\r\nNO CARRIER\r\n"},
  };
  for (const Case& c : cases) {
    double start = now_.count() / 1e9;
    Send(c.command);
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
  TakeDte();
  Send("ATZ\r");
  EXPECT_EQ(TakeDte(), "") << "not listening with DTR low";
  modem_->SetDtr(true, now_);
  Send("ATZ\r");
  EXPECT_EQ(TakeDte(), std::string("ATZ\r") + kOk);
}

TEST_F(ModemTest, DtrDropAbortsADial) {
  BuildQuiet("dial default connect after 5s\n");
  Send("ATD123\r\n");
  modem_->SetDtr(false, now_);
  RunUntil(10);
  EXPECT_FALSE(modem_->carrier());
  EXPECT_EQ(modem_->state(), Modem::State::kCommand);
}

TEST_F(ModemTest, AmpersandD0IgnoresDtr) {
  Build("start online\n");
  Send("no effect on line");  // data to the caller
  modem_->SetDtr(false, now_);
  EXPECT_FALSE(modem_->carrier()) << "&D2 by default";
  modem_->SetDtr(true, now_);
  Send("AT&D0\r");
  modem_->SetDtr(false, now_);
  Send("ATDT1\r");
  EXPECT_EQ(modem_->state(), Modem::State::kDialing) << "still listening";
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
  EXPECT_EQ(TakeDte(), "Joe\r\r\nNO CARRIER\r\n");
  EXPECT_FALSE(modem_->carrier());
  EXPECT_EQ(modem_->state(), Modem::State::kCommand);
  EXPECT_EQ(caller_->transcript(), "Name?");
}

TEST_F(ModemTest, AnswerWithNoCallerGivesNoCarrierAfterS7) {
  BuildQuiet("register S7=20\n");
  Send("ATA\r");
  RunUntil(19.9);
  EXPECT_EQ(TakeDte(), "");
  RunUntil(20);
  EXPECT_EQ(TakeDte(), "\r\nNO CARRIER\r\n");
}

TEST_F(ModemTest, EscapeWithGuardTimesKeepsTheCallForOAndH0) {
  Build("start online 2400\necho off\n");
  Send("text+++");  // no quiet second before it: plain data
  RunUntil(3);
  EXPECT_EQ(modem_->state(), Modem::State::kOnline);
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
  EXPECT_EQ(caller_->transcript(), "text+++++++++") << "the escape reaches the caller too";
}

TEST_F(ModemTest, RepeatLastCommand) {
  BuildQuiet();
  Send("ATS0=1\r");
  Send("A/");
  EXPECT_EQ(TakeDte(), std::string(kOk) + kOk);
  EXPECT_EQ(modem_->s_register(0), 1);
}

}  // namespace
}  // namespace tornelle::sim
