// Real sockets on loopback: the server in a thread of its own, a client in
// the test. These are the few tests that run in real time, since the socket
// is the point; every wait has a generous deadline and nothing is timed.
#include "sim/rfc2217_server.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "sim/caller.h"
#include "sim/modem.h"
#include "sim/raw_client_test.h"

namespace tornelle::sim {
namespace {

using namespace telnet_bytes;
using ComPortAnswer = std::pair<int, std::string>;

class Rfc2217ServerTest : public ::testing::Test {
 protected:
  // With `one_client` off the server stays up for client after client.
  void StartServer(const char* scenario_text, bool one_client = true) {
    std::string error;
    ASSERT_TRUE(ParseScenario(scenario_text, &scenario_, &error)) << error;
    caller_ = std::make_unique<Caller>(scenario_, &log_);
    modem_ = std::make_unique<Modem>(scenario_, *caller_, &log_);
    server_ = std::make_unique<Rfc2217Server>(*modem_, &log_);
    server_->SetExitWhenClientLeaves(one_client);
    ASSERT_TRUE(server_->Listen(0, &error)) << error;
    thread_ = std::thread([this] {
      std::string error;
      served_ = server_->Serve(&error);
    });
  }
  // Stops the server; its log may be read after this.
  void StopServer() {
    if (server_) {
      server_->Stop();
    }
    if (thread_.joinable()) {
      thread_.join();
    }
  }
  void TearDown() override { StopServer(); }
  // A client that has agreed COM-PORT-OPTION and had the carrier state.
  std::unique_ptr<RawClient> ComPortClient() {
    auto client = std::make_unique<RawClient>(server_->port());
    EXPECT_TRUE(client->connected());
    client->Send(Negotiate(kWill, kComPort));
    EXPECT_TRUE(client->ReadUntil([](const Received& r) { return !r.com_port.empty(); }));
    return client;
  }
  // The server thread's CPU time so far.
  std::chrono::nanoseconds ServerCpuTime() {
    clockid_t id;
    EXPECT_EQ(pthread_getcpuclockid(thread_.native_handle(), &id), 0);
    timespec t{};
    clock_gettime(id, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
  }
  // The CPU time the server thread used while the test slept a while.
  double ServerCpuShareWhileIdle() {
    auto wall = std::chrono::milliseconds(300);
    auto before = ServerCpuTime();
    auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(wall);
    auto used = ServerCpuTime() - before;
    auto elapsed = std::chrono::steady_clock::now() - start;
    return static_cast<double>(used.count()) / static_cast<double>(elapsed.count());
  }

  Scenario scenario_;
  EventLog log_;
  std::unique_ptr<Caller> caller_;
  std::unique_ptr<Modem> modem_;
  std::unique_ptr<Rfc2217Server> server_;
  std::thread thread_;
  bool served_ = false;
};

TEST_F(Rfc2217ServerTest, CarrierCommandsDtrAndLineSettings) {
  StartServer("start online 2400\necho off\n");
  RawClient client(server_->port());
  ASSERT_TRUE(client.connected());
  client.Send(Negotiate(kWill, kComPort) + Negotiate(kDo, kBinary) + Negotiate(kWill, kBinary));
  ASSERT_TRUE(client.ReadUntil([](const Received& r) { return HasModemState(r, 0x80); }))
      << "carrier pushed as soon as the option is agreed";
  EXPECT_EQ(static_cast<uint8_t>(client.got().com_port[0].second[0]) & 0x88, 0x88);

  client.ComPort(11, "\x88");                         // SET-MODEMSTATE-MASK
  client.ComPort(1, std::string("\0\0\x09\x60", 4));  // SET-BAUDRATE 2400
  client.ComPort(2, "\x08");
  client.ComPort(3, "\x01");
  client.ComPort(4, "\x01");
  client.ComPort(12, "\x01");  // PURGE-DATA
  client.ComPort(9, "");       // FLOWCONTROL-SUSPEND: no answer
  ASSERT_TRUE(client.ReadUntil([](const Received& r) { return r.com_port.size() >= 7; }));
  const auto& answers = client.got().com_port;
  EXPECT_EQ(answers[1], (ComPortAnswer{111, "\x88"}));
  EXPECT_EQ(answers[2], (ComPortAnswer{101, std::string("\0\0\x09\x60", 4)}));
  EXPECT_EQ(answers[3], (ComPortAnswer{102, "\x08"}));
  EXPECT_EQ(answers[6], (ComPortAnswer{112, "\x01"}));

  // The caller is on line: data passes, and IAC goes through doubled.
  client.ComPort(5, "\x09");  // DTR off: hang up
  ASSERT_TRUE(client.ReadUntil([](const Received& r) { return HasModemState(r, 0); }));
  client.ComPort(5, "\x08");  // DTR on
  client.Send("ATZ\r");
  ASSERT_TRUE(client.ReadUntil([](const Received& r) {
    return r.data.find("\r\nOK\r\n") != std::string::npos;
  })) << client.got().data;
  client.Close();
  thread_.join();
  EXPECT_TRUE(served_) << "the server ends when its client leaves";
  EXPECT_EQ(server_->line_settings().baud, 2400u);
  std::vector<std::string> dtr = log_.Find("DTR");
  EXPECT_EQ(dtr, (std::vector<std::string>{"DTR off", "DTR on", "DTR off"}));
  EXPECT_EQ(log_.Find("LINE"), std::vector<std::string>{"LINE 2400"});
  EXPECT_EQ(log_.Find("DTE"), std::vector<std::string>{"DTE \"ATZ\""});
}

TEST_F(Rfc2217ServerTest, IacIsDoubledBothWays) {
  StartServer(
      "start online\n"
      "caller-pause 0s\n"
      "script first-call\n"
      "  expect \"\\xFFgo\"\n"
      "  send \"\\xFF\\xFE\"\n"
      "end\n");
  RawClient client(server_->port());
  ASSERT_TRUE(client.connected());
  client.Send(Negotiate(kWill, kComPort));
  client.Send(std::string{kIac, kIac} + "go");
  ASSERT_TRUE(client.ReadUntil([](const Received& r) { return r.data == "\xff\xfe"; }))
      << client.got().data;
}

// Each case on a connection of its own, after the server's opening offer:
// what the client says, and every negotiation the server answers with. An
// option the client refused may still be asked for later, and is agreed.
TEST_F(Rfc2217ServerTest, OptionNegotiationAnswers) {
  StartServer("start offline\n", /*one_client=*/false);
  const std::vector<Negotiation> opening{
      {kWill, kBinary}, {kDo, kBinary}, {kWill, kSga}, {kDo, kSga}, {kDo, kComPort}};
  struct Case {
    const char* what;
    std::string client;
    std::vector<Negotiation> answers;
  };
  const Case cases[] = {
      {"agreeing to the offer needs no answer",
       Negotiate(kDo, kBinary) + Negotiate(kWill, kBinary) + Negotiate(kDo, kSga) +
           Negotiate(kWill, kSga) + Negotiate(kWill, kComPort),
       {}},
      {"agreeing twice gets no answer either",
       Negotiate(kDo, kSga) + Negotiate(kDo, kSga) + Negotiate(kWill, kSga) +
           Negotiate(kWill, kSga),
       {}},
      {"other options are refused, each time they are asked for",
       Negotiate(kDo, kEcho) + Negotiate(kWill, kEcho) + Negotiate(kDo, kTerminalType) +
           Negotiate(kWill, kTerminalType) + Negotiate(kDo, kEcho),
       {{kWont, kEcho},
        {kDont, kEcho},
        {kWont, kTerminalType},
        {kDont, kTerminalType},
        {kWont, kEcho}}},
      {"switching off what is off needs no answer",
       Negotiate(kDont, kEcho) + Negotiate(kWont, kEcho) + Negotiate(kDont, kComPort),
       {}},
      {"an agreed option switched off is confirmed once",
       Negotiate(kDo, kSga) + Negotiate(kWill, kSga) + Negotiate(kDont, kSga) +
           Negotiate(kWont, kSga) + Negotiate(kDont, kSga) + Negotiate(kWont, kSga),
       {{kWont, kSga}, {kDont, kSga}}},
      {"SGA refused at first and asked for later",
       Negotiate(kDont, kSga) + Negotiate(kWont, kSga) + Negotiate(kDo, kSga) +
           Negotiate(kWill, kSga),
       {{kWill, kSga}, {kDo, kSga}}},
      {"BINARY refused at first and asked for later",
       Negotiate(kDont, kBinary) + Negotiate(kWont, kBinary) + Negotiate(kDo, kBinary) +
           Negotiate(kWill, kBinary),
       {{kWill, kBinary}, {kDo, kBinary}}},
      {"an option agreed, switched off and asked for again",
       Negotiate(kDo, kBinary) + Negotiate(kDont, kBinary) + Negotiate(kDo, kBinary),
       {{kWont, kBinary}, {kWill, kBinary}}},
  };
  // An option nobody uses: its refusal marks the end of the answers.
  constexpr uint8_t kMarker = 99;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawClient client(server_->port());
    ASSERT_TRUE(client.connected());
    client.Send(c.client + Negotiate(kDo, kMarker));
    const Negotiation end{kWont, kMarker};
    ASSERT_TRUE(client.ReadUntil(
        [&](const Received& r) { return !r.options.empty() && r.options.back() == end; }));
    std::vector<Negotiation> expected = opening;
    expected.insert(expected.end(), c.answers.begin(), c.answers.end());
    expected.push_back(end);
    EXPECT_EQ(client.got().options, expected);
    ASSERT_TRUE(client.Leave());
  }
}

// DTR and RTS are two lines: setting one leaves what is reported for the
// other alone. Flow control and BREAK are answered with their state. A new
// client finds both lines raised, as opening a tty raises them.
TEST_F(Rfc2217ServerTest, SetControlKeepsEachLineApart) {
  StartServer("start offline\n", /*one_client=*/false);
  struct Step {
    uint8_t request;
    uint8_t answer;
  };
  const std::vector<Step> first{
      {7, 8},   {10, 11},          // both on after the open
      {12, 12}, {10, 12}, {7, 8},  // RTS off, DTR still on
      {9, 9},   {10, 12}, {7, 9},  // DTR off, RTS still off
      {8, 8},   {10, 12}, {11, 11}, {7, 8}, {10, 11}, {0, 1}, {2, 2},
      {0, 2},   {3, 3},   {0, 3},   {1, 1}, {0, 1},   {4, 6},  // BREAK: off
      {12, 12}, {9, 9},                                        // left low for the next client
  };
  const std::vector<Step> second{{7, 8}, {10, 11}};
  for (const auto* steps : {&first, &second}) {
    std::unique_ptr<RawClient> client = ComPortClient();
    size_t before = client->got().com_port.size();
    for (const Step& step : *steps) {
      client->ComPort(5, std::string(1, static_cast<char>(step.request)));
    }
    ASSERT_TRUE(client->ReadUntil(
        [&](const Received& r) { return r.com_port.size() >= before + steps->size(); }));
    for (size_t i = 0; i < steps->size(); ++i) {
      EXPECT_EQ(client->got().com_port[before + i],
                (ComPortAnswer{105, std::string(1, static_cast<char>((*steps)[i].answer))}))
          << "step " << i << ": SET-CONTROL " << int((*steps)[i].request);
    }
    client->ComPort(11, std::string(1, '\0'));  // no modem state changes, for this client
    ASSERT_TRUE(client->Leave());
  }
  StopServer();
  EXPECT_EQ(log_.Find("DTR"),
            (std::vector<std::string>{"DTR off", "DTR on", "DTR off", "DTR on", "DTR off"}))
      << "the modem sees DTR, and only DTR; a client leaving drops it";
  EXPECT_EQ(log_.Find("SETTING"),
            (std::vector<std::string>{"SETTING flow 2", "SETTING flow 3", "SETTING flow 1"}));
}

// Every COM-PORT-OPTION request that has an answer, in one table: a value
// of 0 asks for the current setting, IAC in a value is doubled both ways.
TEST_F(Rfc2217ServerTest, ComPortRequestsAreAnswered) {
  StartServer("start offline\n");
  struct Case {
    int command;
    std::string value;
    ComPortAnswer answer;
  };
  const std::string ask(1, '\0');
  const std::string no_baud(4, '\0');
  const std::string baud_9600("\0\0\x25\x80", 4);
  const std::string baud_65535("\0\0\xff\xff", 4);
  const Case cases[] = {
      {0, "", {100, "tornelle-sim"}},
      {1, no_baud, {101, no_baud}},
      {1, baud_9600, {101, baud_9600}},
      {1, no_baud, {101, baud_9600}},
      {1, baud_65535, {101, baud_65535}},
      {2, ask, {102, "\x08"}},
      {2, "\x07", {102, "\x07"}},
      {2, ask, {102, "\x07"}},
      {3, ask, {103, "\x01"}},
      {3, "\x03", {103, "\x03"}},
      {4, ask, {104, "\x01"}},
      {4, "\x02", {104, "\x02"}},
      {4, ask, {104, "\x02"}},
      {10, "\x10", {110, "\x10"}},
      {12, "\x03", {112, "\x03"}},
      {7, "", {107, "\x30"}},  // the state now: DSR and CTS, no carrier, no delta
      {11, "\x30", {111, "\x30"}},
  };
  std::unique_ptr<RawClient> client = ComPortClient();
  size_t before = client->got().com_port.size();
  for (const Case& c : cases) {
    client->ComPort(c.command, c.value);
  }
  ASSERT_TRUE(client->ReadUntil(
      [&](const Received& r) { return r.com_port.size() >= before + std::size(cases); }));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(client->got().com_port[before + i], cases[i].answer)
        << "request " << i << " (command " << cases[i].command << ")";
  }
  client->Leave();
  StopServer();
  EXPECT_EQ(log_.Find("LINE"), (std::vector<std::string>{"LINE 9600", "LINE 65535"}))
      << "a rate of 0 only asks";
  EXPECT_EQ(
      log_.Find("SETTING"),
      (std::vector<std::string>{"SETTING datasize 7", "SETTING parity 3", "SETTING stopsize 2"}));
  EXPECT_EQ(log_.Find("PURGE"), std::vector<std::string>{"PURGE 3"});
  EXPECT_EQ(server_->line_settings().baud, 65535u);
  EXPECT_EQ(server_->line_settings().datasize, 7);
}

// A mask without the carrier bits keeps carrier changes to itself.
TEST_F(Rfc2217ServerTest, ModemStateMaskWithoutCarrierSendsNoChanges) {
  StartServer("start online\n");
  std::unique_ptr<RawClient> client = ComPortClient();
  EXPECT_TRUE(HasModemState(client->got(), 0x80));
  client->ComPort(11, "\x30");
  client->ComPort(5, "\x09");  // DTR off: the call is hung up
  client->ComPort(7, "");      // the state, asked for
  ASSERT_TRUE(client->ReadUntil([](const Received& r) {
    return !r.com_port.empty() && r.com_port.back().first == 107 && r.com_port.size() >= 4;
  }));
  const auto& answers = client->got().com_port;
  EXPECT_EQ(answers[1], (ComPortAnswer{111, "\x30"}));
  EXPECT_EQ(answers[2], (ComPortAnswer{105, "\x09"}));
  EXPECT_EQ(answers[3], (ComPortAnswer{107, "\x30"})) << "no carrier change pushed before it";
  EXPECT_EQ(answers.size(), 4u);
}

// Telnet commands and other options' subnegotiations in the data stream
// are taken out; the bytes around them reach the modem as one line.
TEST_F(Rfc2217ServerTest, TelnetCommandsInTheDataAreTakenOut) {
  StartServer("start offline\necho off\n");
  std::unique_ptr<RawClient> client = ComPortClient();
  constexpr char kNop = '\xf1';
  client->Send(std::string("AT") + kIac + kNop + "E" + kIac + kSb + char(kTerminalType) + "\x01" +
               kIac + kSe + "0" + Negotiate(kDo, kEcho) + "\r");
  ASSERT_TRUE(client->ReadData("\r\nOK\r\n")) << client->got().data;
  client->Leave();
  StopServer();
  EXPECT_EQ(log_.Find("DTE"), std::vector<std::string>{"DTE \"ATE0\""});
}

// One client at a time: a second one is turned away at once, and the
// first goes on as before.
TEST_F(Rfc2217ServerTest, ASecondClientIsTurnedAway) {
  StartServer("start offline\necho off\n");
  std::unique_ptr<RawClient> first = ComPortClient();
  RawClient second(server_->port());
  ASSERT_TRUE(second.connected()) << "the connection is taken, then closed";
  EXPECT_TRUE(second.ReadToEnd());
  EXPECT_TRUE(second.got().options.empty()) << "no offer to a client turned away";
  first->Send("ATZ\r");
  EXPECT_TRUE(first->ReadData("\r\nOK\r\n"));
  first->Leave();
  StopServer();
  EXPECT_EQ(log_.Find("CLIENT"), (std::vector<std::string>{"CLIENT connected", "CLIENT closed"}));
  EXPECT_TRUE(served_);
}

// A door that reads slowly makes the server keep what the socket cannot
// take yet: nothing is lost or doubled, IAC doubling included.
TEST_F(Rfc2217ServerTest, NothingIsLostWhenTheClientFallsBehind) {
  std::string block;
  for (int i = 0; i < 4096; ++i) {
    block += static_cast<char>('a' + i % 26);
  }
  block += "\\xff";
  std::string scenario = "start online\ncaller-pause 0s\nscript first-call\n  expect \"go\"\n";
  std::string expected;
  for (int i = 0; i < 2048; ++i) {  // 8 MB, more than the socket buffers hold
    scenario += "  send \"" + std::to_string(i) + block + "\"\n";
    expected += std::to_string(i) + block.substr(0, block.size() - 4) + "\xff";
  }
  scenario += "end\n";
  StartServer(scenario.c_str());
  RawClient client(server_->port(), 4096);
  ASSERT_TRUE(client.connected());
  client.Send(Negotiate(kWill, kComPort) + "go");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // falling behind
  EXPECT_TRUE(
      client.ReadUntil([&](const Received& r) { return r.data.size() >= expected.size(); }));
  EXPECT_EQ(client.got().data.size(), expected.size());
  EXPECT_TRUE(client.got().data == expected) << "the bytes arrived in order, each once";
}

// Nothing to send and nothing arriving: the server sleeps in poll, whether
// it waits for a client or has one on an idle line.
TEST_F(Rfc2217ServerTest, SleepsWhileThereIsNothingToDo) {
  StartServer(
      "start online\n"
      "script first-call\n"
      "  expect \"never sent\"\n"
      "end\n");
  EXPECT_LT(ServerCpuShareWhileIdle(), 0.1) << "waiting for a client";
  std::unique_ptr<RawClient> client = ComPortClient();
  EXPECT_LT(ServerCpuShareWhileIdle(), 0.1) << "with a client on an idle line";
  client->Send("x");  // data for the caller, who waits for something else
  EXPECT_LT(ServerCpuShareWhileIdle(), 0.1) << "after data has passed";
}

// python3-serial's RFC 2217 client is a second, independent implementation
// of the protocol; skipped where it is not installed.
TEST_F(Rfc2217ServerTest, PySerialClientTalksToTheModem) {
  if (access("/usr/bin/python3", X_OK) != 0 ||
      system("/usr/bin/python3 -c 'import serial.rfc2217' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "python3-serial is not installed for /usr/bin/python3";
  }
  StartServer("start offline\necho off\ndial 5551234 connect 9600 after 0.2s\n");
  std::string script =
      "import serial, time\n"
      "p = serial.serial_for_url('rfc2217://127.0.0.1:" +
      std::to_string(server_->port()) +
      "', baudrate=2400, timeout=3)\n"
      "cd_before = p.cd\n"
      "p.write(b'ATZ\\r')\n"
      "ok = p.read_until(b'OK\\r\\n')\n"
      "p.write(b'ATDT5551234\\r')\n"
      "connect = p.read_until(b'9600\\r\\n')\n"
      "end = time.time() + 3\n"
      "while not p.cd and time.time() < end: time.sleep(0.02)\n"
      "print('OK', repr(ok), 'CONNECT', repr(connect), 'CD', cd_before, p.cd)\n"
      "p.close()\n";
  std::string command = "/usr/bin/python3 -c \"" + script + "\" 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
    output += buffer;
  }
  EXPECT_EQ(pclose(pipe), 0) << output;
  EXPECT_NE(output.find("OK b'\\r\\nOK\\r\\n' CONNECT b'\\r\\nCONNECT 9600\\r\\n' CD False True"),
            std::string::npos)
      << output;
  thread_.join();
  EXPECT_EQ(server_->line_settings().baud, 2400u);
}

}  // namespace
}  // namespace tornelle::sim
