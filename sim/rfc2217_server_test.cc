// Real sockets on loopback: the server in a thread of its own, a client in
// the test. These are the few tests that run in real time, since the socket
// is the point; every wait has a generous deadline and nothing is timed.
#include "sim/rfc2217_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "sim/caller.h"
#include "sim/modem.h"

namespace tornelle::sim {
namespace {

constexpr char kIac = '\xff';
constexpr char kSb = '\xfa';
constexpr char kSe = '\xf0';
constexpr char kWill = '\xfb';
constexpr char kDo = '\xfd';
constexpr char kComPort = 44;

// What a bare client sees: data with IAC doubling undone, and the
// COM-PORT-OPTION answers (command and value) the server sent.
struct Received {
  std::string data;
  std::vector<std::pair<int, std::string>> com_port;
};

class RawClient {
 public:
  explicit RawClient(uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~RawClient() { Close(); }
  bool connected() const { return connected_; }
  void Close() {
    if (fd_ >= 0) {
      close(fd_);
    }
    fd_ = -1;
  }
  void Send(std::string_view bytes) {
    ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void ComPort(int command, const std::string& value) {
    Send(std::string{kIac, kSb, kComPort, static_cast<char>(command)} + value +
         std::string{kIac, kSe});
  }
  // Reads until `done` holds or 5 seconds pass; returns whether it held.
  template <typename Done>
  bool ReadUntil(Done done) {
    for (int i = 0; i < 100 && !done(got_); ++i) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) {
        continue;
      }
      char buffer[512];
      ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) {
        return done(got_);
      }
      Parse(std::string_view(buffer, static_cast<size_t>(n)));
    }
    return done(got_);
  }
  Received& got() { return got_; }

 private:
  void Parse(std::string_view bytes) {
    raw_.append(bytes);
    size_t i = 0;
    while (i < raw_.size()) {
      if (raw_[i] != kIac) {
        got_.data.push_back(raw_[i++]);
        continue;
      }
      if (i + 1 >= raw_.size()) {
        break;
      }
      char verb = raw_[i + 1];
      if (verb == kIac) {
        got_.data.push_back(kIac);
        i += 2;
      } else if (verb == kSb) {
        size_t end = raw_.find(std::string{kIac, kSe}, i);
        if (end == std::string::npos) {
          break;
        }
        std::string body = raw_.substr(i + 2, end - i - 2);
        if (body.size() >= 2 && body[0] == kComPort) {
          got_.com_port.emplace_back(static_cast<uint8_t>(body[1]), body.substr(2));
        }
        i = end + 2;
      } else {
        if (i + 2 >= raw_.size()) {
          break;
        }
        i += 3;  // option negotiation
      }
    }
    raw_.erase(0, i);
  }

  int fd_ = -1;
  bool connected_ = false;
  std::string raw_;
  Received got_;
};

bool HasModemState(const Received& r, uint8_t carrier) {
  for (const auto& [command, value] : r.com_port) {
    if (command == 107 && !value.empty() && (static_cast<uint8_t>(value[0]) & 0x80) == carrier) {
      return true;
    }
  }
  return false;
}

class Rfc2217ServerTest : public ::testing::Test {
 protected:
  void StartServer(const char* scenario_text) {
    std::string error;
    ASSERT_TRUE(ParseScenario(scenario_text, &scenario_, &error)) << error;
    caller_ = std::make_unique<Caller>(scenario_, &log_);
    modem_ = std::make_unique<Modem>(scenario_, *caller_, &log_);
    server_ = std::make_unique<Rfc2217Server>(*modem_, &log_);
    ASSERT_TRUE(server_->Listen(0, &error)) << error;
    thread_ = std::thread([this] {
      std::string error;
      served_ = server_->Serve(&error);
    });
  }
  void TearDown() override {
    if (server_) {
      server_->Stop();
    }
    if (thread_.joinable()) {
      thread_.join();
    }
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
  client.Send(std::string{kIac, kWill, kComPort, kIac, kDo, 0, kIac, kWill, 0});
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
  EXPECT_EQ(answers[1], (std::pair<int, std::string>{111, "\x88"}));
  EXPECT_EQ(answers[2], (std::pair<int, std::string>{101, std::string("\0\0\x09\x60", 4)}));
  EXPECT_EQ(answers[3], (std::pair<int, std::string>{102, "\x08"}));
  EXPECT_EQ(answers[6], (std::pair<int, std::string>{112, "\x01"}));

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
  client.Send(std::string{kIac, kWill, kComPort});
  client.Send(std::string{kIac, kIac} + "go");
  ASSERT_TRUE(client.ReadUntil([](const Received& r) { return r.data == "\xff\xfe"; }))
      << client.got().data;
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

#ifdef TORNELLE_SIM_BINARY
// The program itself: it tells its port, serves one client, logs, and ends
// with exit code 0 when the client leaves or on SIGTERM.
class SimProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tornelle-sim-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }
  // Starts the program on `scenario` and returns the port it printed.
  uint16_t Start(const std::string& scenario) {
    std::ofstream(dir_ + "/s.scn") << scenario;
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      std::string scn = dir_ + "/s.scn", log = dir_ + "/sim.log", port = dir_ + "/sim.port";
      execl(TORNELLE_SIM_BINARY, TORNELLE_SIM_BINARY, "--scenario", scn.c_str(), "--log",
            log.c_str(), "--port-file", port.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') {
      line.push_back(c);
    }
    close(out[0]);
    unsigned port = 0;
    EXPECT_EQ(std::sscanf(line.c_str(), "listening on 127.0.0.1:%u", &port), 1) << line;
    return static_cast<uint16_t>(port);
  }
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string dir_;
  pid_t pid_ = -1;
};

TEST_F(SimProgramTest, EndsWhenTheClientLeaves) {
  uint16_t port = Start("start online 2400\n");
  EXPECT_EQ(Read("sim.port"), std::to_string(port) + "\n");
  RawClient client(port);
  ASSERT_TRUE(client.connected());
  client.Send(std::string{kIac, kWill, kComPort});
  ASSERT_TRUE(client.ReadUntil([](const Received& r) { return HasModemState(r, 0x80); }));
  client.Close();
  EXPECT_EQ(Wait(), 0);
  std::string log = Read("sim.log");
  for (const char* event : {" START online 2400\n", " CLIENT connected\n", " CLIENT closed\n",
                            " DTR off\n", " END\n"}) {
    EXPECT_NE(log.find(event), std::string::npos) << event << " in\n" << log;
  }
}

TEST_F(SimProgramTest, EndsOnSigterm) {
  Start("start offline\n");
  kill(pid_, SIGTERM);
  EXPECT_EQ(Wait(), 0);
}

TEST_F(SimProgramTest, BadScenarioNamesItsLine) {
  std::ofstream(dir_ + "/bad.scn") << "start online\ndial 555 engaged\n";
  std::string command =
      std::string(TORNELLE_SIM_BINARY) + " --scenario " + dir_ + "/bad.scn 2>" + dir_ + "/err";
  int status = system(command.c_str());
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(Read("err").find("bad.scn: line 2: unknown outcome \"engaged\""), std::string::npos)
      << Read("err");
}
#endif  // TORNELLE_SIM_BINARY

}  // namespace
}  // namespace tornelle::sim
