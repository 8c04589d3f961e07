// The real `tornelle` program against ports that misbehave: a symbolic link
// to a device that another live process has locked, modems that never stop
// talking after a dial command or send long reports, and network serial
// servers that flood the door with Telnet commands or stop reading what it
// sends. Each run must end with its usual ending, at its own time-out or
// sooner.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "end_to_end_fixture_test.h"
#include "platform/testing/pseudo_terminal.h"
#include "tests/peers/scripted_rfc2217_peer_test.h"

namespace tornelle {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// How far past its time-out a wait may end: the door's own tick, and the
// scheduling of a busy machine running the sanitizer build. The faults
// these tests guard against held the door for a minute or for ever.
constexpr auto kLeeway = seconds(8);

// The caller at the menu, the long-distance question and the call-back
// announcement, answering like a person; then the modem drops carrier when
// the door hangs up for the call-back. Returns false when a prompt did not
// come.
bool AskForCallBack(PeerLine& line) {
  const std::pair<const char*, const char*> answers[] = {
      {"Select a Phone Number or Option: ", "1\r"}, {"<Y/N>", "N\r"}, {"Press <ENTER>.", "\r"}};
  if (!line.SetCarrier(true)) {
    return false;
  }
  for (const auto& [prompt, answer] : answers) {
    if (!line.AwaitText(prompt) || !line.ReadFor(milliseconds(300)) || !line.SendText(answer)) {
      return false;
    }
  }
  int drops = line.dtr_drops();
  return line.AwaitDtrDrop(drops) && line.SetCarrier(false);
}

// The called-back caller gives the right password, then stays on line.
void AnswerThePassword(PeerLine& line) {
  if (line.AwaitText("Please enter your password carefully: ") && line.ReadFor(milliseconds(300))) {
    line.SendText("secret\r");
  }
  line.ReadFor(seconds(60));
}

// Waits for the next dial command; returns when it came.
PeerClock::time_point AwaitDial(PeerLine& line) {
  EXPECT_TRUE(line.AwaitText("ATDT5551234\r\n"));
  return PeerClock::now();
}

std::vector<uint8_t> Repeated(const std::vector<uint8_t>& unit, size_t bytes) {
  std::vector<uint8_t> out;
  out.reserve(bytes + unit.size());
  while (out.size() < bytes) {
    out.insert(out.end(), unit.begin(), unit.end());
  }
  return out;
}

// --- The port's lock ---

// A lock file in the shared lock directory, removed again by the test.
class LockFile {
 public:
  LockFile(std::string path, pid_t holder) : path_(std::move(path)) {
    FILE* file = std::fopen(path_.c_str(), "w");
    if (file != nullptr) {
      std::fprintf(file, "%10d\n", static_cast<int>(holder));
      std::fclose(file);
    }
  }
  ~LockFile() { unlink(path_.c_str()); }
  std::string Text() const {
    std::ifstream in(path_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string path_;
};

// A live process that holds nothing but a place in the process table.
class Sleeper {
 public:
  Sleeper() : pid_(fork()) {
    if (pid_ == 0) {
      pause();
      _exit(0);
    }
  }
  ~Sleeper() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_;
};

TEST_F(EndToEndTest, LinkToADeviceLockedUnderItsOwnNameEndsWithSix) {
  if (access("/var/lock", W_OK) != 0) {
    GTEST_SKIP() << "the shared lock directory /var/lock is not writable here";
  }
  PseudoTerminal modem;
  ASSERT_TRUE(modem.ok());
  ASSERT_EQ(modem.slave_path().rfind("/dev/", 0), 0u) << modem.slave_path();
  std::string name = modem.slave_path().substr(5);  // pts/N: LCK..pts_N
  std::replace(name.begin(), name.end(), '/', '_');
  Sleeper holder;
  ASSERT_GT(holder.pid(), 0);
  LockFile lock("/var/lock/LCK.." + name, holder.pid());
  ASSERT_EQ(symlink(modem.slave_path().c_str(), Path("modem").c_str()), 0);
  port_device_ = Path("modem");

  EXPECT_EQ(RunDoor(), 6);
  EXPECT_THAT(LogLines(), ElementsAre("! *TN* - ABORTED       - ", "  *TN* - ERR : NO FOSSIL"));
  EXPECT_THAT(ReadFile("door.out"), HasSubstr("locked by pid " + std::to_string(holder.pid())));
  EXPECT_EQ(lock.Text(), std::string(10 - std::to_string(holder.pid()).size(), ' ') +
                             std::to_string(holder.pid()) + "\n");
  EXPECT_FALSE(std::filesystem::exists("/var/lock/LCK..modem"));
}

// --- The dial wait ---

// What the modem sends after a dial command until the door hangs up.
struct Chatter {
  const char* name;
  std::function<void(PeerLine&, int drops)> talk;
};

void PrintTo(const Chatter& chatter, std::ostream* out) { *out << chatter.name; }

void TalkUntilHungUp(PeerLine& line, int drops, const std::vector<uint8_t>& piece,
                     milliseconds gap) {
  while (line.dtr_drops() == drops && line.Send(piece)) {
    line.ReadFor(gap, [&] { return line.dtr_drops() > drops; });
  }
}

const Chatter kChatter[] = {
    {"LongReplyWithoutALineEnd",
     [](PeerLine& line, int drops) {
       line.SendText(std::string(1024, 'x'));
       line.AwaitDtrDrop(drops);
     }},
    {"AByteEvery40Milliseconds",
     [](PeerLine& line, int drops) { TalkUntilHungUp(line, drops, {'x'}, milliseconds(40)); }},
    {"TenMegabytesAtFullSpeed",
     [](PeerLine& line, int drops) {
       std::vector<uint8_t> block(64 * 1024, 'x');
       for (int i = 0; i < 160 && line.dtr_drops() == drops; ++i) {
         line.Send(block, true, [&] { return line.dtr_drops() > drops; });
       }
       line.AwaitDtrDrop(drops);
     }},
};

class DialWaitTest : public EndToEndTest, public ::testing::WithParamInterface<Chatter> {};

TEST_P(DialWaitTest, EndsAtTheModemTimeoutWhateverTheModemSends) {
  ScriptedRfc2217Peer peer;
  ASSERT_TRUE(peer.ok());
  PeerClock::duration wait{};
  peer.Play([&](PeerLine& line) {
    if (!AskForCallBack(line)) {
      return;
    }
    PeerClock::time_point dialled = AwaitDial(line);
    GetParam().talk(line, line.dtr_drops());
    wait = PeerClock::now() - dialled;
    line.ReadFor(seconds(60));
  });
  port_device_ = peer.device();
  EXPECT_EQ(RunDoor("MAXATTEMPTS 1\r\n"), 2);
  peer.Finish();
  EXPECT_THAT(LogLines(), ElementsAre("  *TN* - NO CONNECT    - John Smith at 5551234"));
  EXPECT_GE(wait, seconds(5) - milliseconds(100));
  EXPECT_LT(wait, seconds(5) + kLeeway);
}

INSTANTIATE_TEST_SUITE_P(Modems, DialWaitTest, ::testing::ValuesIn(kChatter),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EndToEndTest, CarrierIsSeenWhileTheModemKeepsTalking) {
  ScriptedRfc2217Peer peer;
  ASSERT_TRUE(peer.ok());
  PeerClock::duration until_greeting{};
  peer.Play([&](PeerLine& line) {
    if (!AskForCallBack(line)) {
      return;
    }
    AwaitDial(line);
    for (int i = 0; i < 50 && line.Send({'x'}); ++i) {  // two seconds of it
      line.ReadFor(milliseconds(40));
    }
    line.SetCarrier(true);
    PeerClock::time_point connected = PeerClock::now();
    size_t seen = line.data().size();
    while (line.data().size() == seen && line.Send({'x'})) {
      line.ReadFor(milliseconds(40));
    }
    until_greeting = PeerClock::now() - connected;
    AnswerThePassword(line);
  });
  port_device_ = peer.device();
  EXPECT_EQ(RunDoor("MAXATTEMPTS 1\r\nMODEMTIMEOUT 30\r\n"), 0);
  peer.Finish();
  EXPECT_THAT(LogLines(), ElementsAre("+ *TN* - VALIDATED     - John Smith at 5551234"));
  // Carrier is seen within a second, then the door pauses before its greeting.
  EXPECT_LT(until_greeting, seconds(4) + kLeeway);
}

// A 32-character connect report with the carrier raised as it is sent: the
// once-a-second look at carrier comes while the report is still being taken
// in, and the rest of it is read at once.
TEST_F(EndToEndTest, LongConnectReportIsShownWhole) {
  ScriptedRfc2217Peer peer;
  ASSERT_TRUE(peer.ok());
  peer.Play([&](PeerLine& line) {
    if (!AskForCallBack(line)) {
      return;
    }
    AwaitDial(line);
    line.ReadFor(milliseconds(500));
    line.SendText("\r\nCONNECT 2400/ARQ/V42BIS/LAPM\r\n");
    line.SetCarrier(true);
    AnswerThePassword(line);
  });
  port_device_ = peer.device();
  EXPECT_EQ(RunDoor("MAXATTEMPTS 1\r\nMODEMTIMEOUT 30\r\n"), 0);
  peer.Finish();
  EXPECT_THAT(LogLines(), ElementsAre("+ *TN* - VALIDATED     - John Smith at 5551234"));
  EXPECT_THAT(ReadFile("door.out"), HasSubstr("Attempt # 1 \r\nCONNECT 2400/ARQ/V42BIS/LAPM\r\n"));
}

// --- Telnet floods ---

TEST_F(EndToEndTest, TelnetCommandFloodLetsTheMenuTimeOut) {
  ScriptedRfc2217Peer peer;
  ASSERT_TRUE(peer.ok());
  std::vector<uint8_t> unit(60, telnet::kNop);
  for (size_t i = 0; i < unit.size(); i += 2) {
    unit[i] = telnet::kIac;
  }
  AppendComPort(rfc2217::kNotifyModemState + rfc2217::kServerOffset, {rfc2217::kModemStateCarrier},
                &unit);
  const std::vector<uint8_t> flood = Repeated(unit, 64 * 1024);
  PeerClock::duration at_the_menu{};
  peer.Play([&](PeerLine& line) {
    line.SetCarrier(true);
    PeerClock::time_point asked{};
    while (line.Send(flood, true, [&] { return line.dtr_drops() > 0; })) {
      if (asked == PeerClock::time_point{} &&
          line.data().find("Select a Phone Number or Option: ") != std::string::npos) {
        asked = PeerClock::now();
      }
      if (asked != PeerClock::time_point{} && line.dtr_drops() > 0) {
        at_the_menu = PeerClock::now() - asked;  // the door hangs up as the run ends
        break;
      }
    }
    line.ReadFor(seconds(60));
  });
  port_device_ = peer.device();
  EXPECT_EQ(RunDoor("USERTIMEOUT 5\r\n"), 8);
  peer.Finish();
  EXPECT_THAT(LogLines(), ElementsAre("  *TN* - INACTIVITY    - John Smith"));
  EXPECT_GT(at_the_menu, seconds(4));
  // Measured from the prompt, so the slow start of a sanitizer build does
  // not count; a reader that drains the flood first took nearly 9 s.
  EXPECT_LT(at_the_menu, seconds(5) + seconds(3));
}

TEST_F(EndToEndTest, ServerThatAsksButNeverReadsIsALostCarrier) {
  ScriptedRfc2217Peer peer;
  ASSERT_TRUE(peer.ok());
  std::vector<uint8_t> request;
  AppendNegotiation(telnet::kDo, telnet::kOptionEcho, &request);  // answered "WONT" each time
  const std::vector<uint8_t> requests = Repeated(request, 64 * 1024);
  peer.Play([&](PeerLine& line) {
    line.SetCarrier(true);
    while (line.Send(requests, false)) {
    }
  });
  port_device_ = peer.device();
  auto started = PeerClock::now();
  EXPECT_EQ(RunDoor("USERTIMEOUT 5\r\n"), 9);
  auto run = PeerClock::now() - started;
  peer.Finish();
  EXPECT_THAT(LogLines(), ElementsAre("! *TN* - LOST CARRIER  - John Smith"));
  EXPECT_LT(run, seconds(5) + kLeeway) << "ended before the menu's time-out";
}

}  // namespace
}  // namespace tornelle
