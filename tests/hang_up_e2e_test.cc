// The hang-up before the call-back, from outside with the real `tornelle`
// program: a modem that ignores DTR and keeps the first caller on line
// (the simulator, set to &D0), and the on-hook command on its way to a
// modem behind a relay that applies a DTR change at once: pyserial's RFC
// 2217 server, and ser2net in front of one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "end_to_end_fixture_test.h"
#include "tests/peers/peer_process_test.h"

namespace tornelle {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

// The first caller answers every prompt the door gives, the password too,
// and any dial would connect at once.
TEST_F(EndToEndTest, ModemThatKeepsTheFirstCallerOnLineEndsTheRunUndialled) {
  StartSim("dtr-mode 0\nregister S2=200\n" +
           CallerAsksForCallBackThen("  expect \"Please enter your password carefully: \"\n"
                                     "  send \"secret\\r\"\n") +
           "dial default connect 2400 after 1s\n");
  EXPECT_EQ(RunDoor(), 1);
  EXPECT_THAT(LogLines(), ElementsAre("! *TN* - ABORTED       - John Smith at 5551234",
                                      "  *TN* - ERR : the line did not hang up (carrier stayed)"));
  EXPECT_EQ(DropFile().Image(), SampleCaller().Image());
  EXPECT_EQ(ReadFile("users.dup"), "");
  EXPECT_THAT(SimLog(), Not(HasSubstr("DIAL")));
  EXPECT_THAT(SimLog(), Not(HasSubstr("HANGUP")));
  EXPECT_THAT(Transcript(), HasSubstr("Click!ATH1\r\nATH0\r\n+++ATH0\r\n"));
  EXPECT_THAT(Transcript(), EndsWith("Tornelle is aborting... Please notify the Sysop.\r\n"));
  EXPECT_THAT(Transcript(), Not(HasSubstr("Please enter your password")));
  EXPECT_THAT(ReadFile("door.out"), HasSubstr("The line did not hang up - aborting run."));
}

// The escape's guard times hold in real time: the modem leaves the call
// and hangs up on the on-hook command; the call-back follows.
TEST_F(EndToEndTest, ModemThatIgnoresDtrIsHungUpWithTheEscape) {
  StartSim(std::string("dtr-mode 0\n") + kCallerAsksForCallBack + kCallBackWithThePassword);
  EXPECT_EQ(RunDoor(), 0);
  EXPECT_THAT(LogLines(), ElementsAre("+ *TN* - VALIDATED     - John Smith at 5551234"));
  const std::string sim = SimLog();
  const size_t escape = sim.find(" ESCAPE");
  ASSERT_NE(escape, std::string::npos);
  EXPECT_LT(escape, sim.find(" HANGUP"));
  EXPECT_LT(sim.find(" HANGUP"), sim.find(" DIAL "));
  EXPECT_THAT(sim, HasSubstr("CALLER on-line call-back"));
}

// --- The on-hook command behind a relay ---

constexpr char kPython[] = "/usr/bin/python3";
constexpr char kPyserialExample[] = "/usr/share/doc/python3-serial/examples/rfc2217_server.py";

// One DTR drop at the modem: what it had been written since the drop before
// (or since the start), and how much of that had not left it yet.
struct DtrDrop {
  std::string written;
  int unsent = 0;
};

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

// Reads the modem server's record: "data HEX" and "dtr ON UNSENT" lines.
std::vector<DtrDrop> DtrDrops(const std::string& path) {
  std::vector<DtrDrop> drops;
  std::string since;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("data ")) {
      since += FromHex(line.substr(5));
    } else if (line.starts_with("dtr 0 ")) {
      drops.push_back({since, std::stoi(line.substr(6))});
      since.clear();
    }
  }
  return drops;
}

// True when a socket listens on 127.0.0.1:`port`, as the kernel lists it.
bool ListensOnLoopback(const std::string& port) {
  char local[32];
  std::snprintf(local, sizeof local, "0100007F:%04X", std::stoi(port));
  std::ifstream table("/proc/net/tcp");
  for (std::string line; std::getline(table, line);) {
    if (line.find(std::string(local) + " 00000000:0000 0A ") != std::string::npos) {
      return true;
    }
  }
  return false;
}

class OnHookBehindARelayTest : public EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    if (access(kPyserialExample, R_OK) != 0 ||
        std::system("/usr/bin/python3 -c 'import serial.rfc2217' >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "python3-serial and its example server are not installed";
    }
  }

  // Starts the modem behind pyserial's server; returns its TCP port.
  std::string StartModem(bool in_order) {
    std::vector<std::string> argv{
        kPython, TORNELLE_SOURCE_DIR "/tests/peers/rfc2217_modem_server.py", Path("modem.rec")};
    if (in_order) {
      argv.emplace_back("--in-order");
    }
    modem_ = std::make_unique<PeerProcess>(argv);
    return modem_->FirstLine(std::chrono::milliseconds(10000));
  }

  // One call-back attempt that no one answers: the door drops DTR after
  // what the caller last heard, after each on-hook command, after the
  // initialisation and after the dial command; each time the modem must
  // have taken every byte before, and sent it out.
  void ExpectEveryByteOutBeforeEachDtrDrop() {
    EXPECT_EQ(RunDoor("MAXATTEMPTS 1\r\nMODEMTIMEOUT 1\r\n"), 2);
    EXPECT_THAT(LogLines(), ElementsAre("  *TN* - NO CONNECT    - John Smith at 5551234"));
    const std::vector<DtrDrop> drops = DtrDrops(Path("modem.rec"));
    ASSERT_EQ(drops.size(), 5u) << ReadFile("modem.rec");
    EXPECT_THAT(drops[0].written, EndsWith("\r\n\r\nClick!"));
    const char* const between[] = {"ATH1\r\nATH0\r\n", "ATZ\r", "ATDT5551234\r\n",
                                   "ATH1\r\nATH0\r\n"};
    for (size_t i = 1; i < drops.size(); ++i) {
      EXPECT_EQ(drops[i].written, between[i - 1]) << "before DTR drop " << i;
    }
    for (size_t i = 0; i < drops.size(); ++i) {
      EXPECT_EQ(drops[i].unsent, 0) << "still on the line at DTR drop " << i;
    }
  }

  std::unique_ptr<PeerProcess> modem_;
};

TEST_F(OnHookBehindARelayTest, PyserialServer) {
  const std::string port = StartModem(false);
  ASSERT_FALSE(port.empty()) << "the modem server printed no port";
  port_device_ = "rfc2217://127.0.0.1:" + port;
  ExpectEveryByteOutBeforeEachDtrDrop();
}

TEST_F(OnHookBehindARelayTest, Ser2netInFrontOfIt) {
  if (access("/usr/sbin/ser2net", X_OK) != 0) {
    GTEST_SKIP() << "ser2net is not installed";
  }
  const std::string modem_port = StartModem(true);
  ASSERT_FALSE(modem_port.empty()) << "the modem server printed no port";
  const std::string relay_port = FreeLoopbackPort();
  // '#' separates lines of a -Y configuration.
  const std::string config = "connection: &door#  accepter: telnet(rfc2217),tcp,127.0.0.1," +
                             relay_port + "#  connector: telnet(rfc2217),tcp,127.0.0.1," +
                             modem_port;
  // ser2net replaces its pid file and removes it at exit: one of its own.
  const std::string pid_file = Path("ser2net.pid");
  PeerProcess relay({"/usr/sbin/ser2net", "-n", "-u", "-P", pid_file, "-Y", config});
  port_device_ = "rfc2217://127.0.0.1:" + relay_port;
  // ser2net listens a moment after it starts. A trial connection would
  // use up the modem server's only one.
  for (int i = 0; i < 200 && !ListensOnLoopback(relay_port); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ExpectEveryByteOutBeforeEachDtrDrop();
}

}  // namespace
}  // namespace tornelle
