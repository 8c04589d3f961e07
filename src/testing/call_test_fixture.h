// Test support for the call-back and validation tests: a run on the fake
// platform with a remote caller, a scripted modem that answers dial
// commands on the virtual clock, and readers for the log's outcome lines.
#ifndef TORNELLE_TESTING_CALL_TEST_FIXTURE_H_
#define TORNELLE_TESTING_CALL_TEST_FIXTURE_H_

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "call/run.h"
#include "console/hot_keys.h"
#include "modem/modem.h"
#include "platform/testing/fake_platform.h"
#include "port/line.h"
#include "run/ending.h"
#include "testing/ending_of.h"

namespace tornelle {

/// How the modem answers one dial command.
struct DialAnswer {
  double after = 1;      ///< seconds after the dial command
  std::string reply;     ///< text sent back (nothing when empty)
  bool carrier = false;  ///< carrier raised together with the reply
};

/// The far end of the line in miniature: a Hayes modem that answers every
/// command line starting with the dial prefix with the next answer of its
/// script (the last one repeats; none: silence) and drops carrier when DTR
/// drops; and a caller who types a prepared answer one second after each
/// expected prompt has been sent (on the local keyboard in local mode).
class ScriptedPeer {
 public:
  ScriptedPeer(FakePort& port, FakeKeyboard& keyboard, VirtualClock& clock, std::string dial_prefix)
      : port_(port), keyboard_(keyboard), clock_(clock), prefix_(std::move(dial_prefix)) {
    port_.on_sent = [this](uint8_t byte) { Take(static_cast<char>(byte)); };
    port_.on_dtr = [this](bool on) {
      if (!on) port_.SetCarrier(false);
    };
  }
  /// How the modem answers the dial commands.
  std::vector<DialAnswer> script;
  /// Every dial command line, without its line end.
  std::vector<std::string> dials;
  /// The caller's answers: each typed after its prompt, in order.
  std::vector<std::pair<std::string, std::string>> answers;
  /// Types the answers on the local keyboard instead of through the port.
  bool local = false;

 private:
  void Take(char c) {
    transcript_ += c;
    if (next_answer_ < answers.size() && transcript_.ends_with(answers[next_answer_].first)) {
      const std::string& text = answers[next_answer_++].second;
      MonoTime at = clock_.Now() + Seconds(1);
      if (local) {
        keyboard_.TypeAt(at, text);
      } else {
        port_.ArriveAt(at, text);
      }
    }
    if (c != '\r' && c != '\n') {
      line_ += c;
      return;
    }
    if (c == '\r' && !prefix_.empty() && line_.starts_with(prefix_)) Dialled();
    line_.clear();
  }
  void Dialled() {
    dials.push_back(line_);
    if (script.empty()) return;
    const DialAnswer& a = script[std::min(dials.size(), script.size()) - 1];
    MonoTime at = clock_.Now() + Seconds(a.after);
    if (!a.reply.empty()) port_.ArriveAt(at, a.reply);
    if (a.carrier) port_.SetCarrierAt(at, true);
  }

  FakePort& port_;
  FakeKeyboard& keyboard_;
  VirtualClock& clock_;
  std::string prefix_;
  std::string line_;
  std::string transcript_;
  size_t next_answer_ = 0;
};

/// A remote caller, JOHN DOE at 2400 bit/s, whose call-back is under way:
/// the port is open and carrier is down.
class CallFixture : public testing::Test {
 protected:
  CallFixture() {
    run.Config.LOGPATH = "tn.log";
    run.ExitInfo.SetString(ExitInfoRecord::kUserName, 35, "JOHN DOE");
    SetBaudRate(2400);
    run.Call.SelectedNumber = "555-1234";
    run.Call.DialString = "5551234";
    fake.port.SetCarrier(false);
    run.line.OpenPort(run.Platform.ports, PortDeviceName(run.Config));
  }

  /// Arms the operator's hot keys as the driver does.
  void ArmHotKeys() {
    run.waiter.ArmHotKeys([this] { run.hot_keys.Serve(); });
  }

  void SetBaudRate(uint16_t rate) {
    run.ExitInfo.SetWord(ExitInfoRecord::kBaudRate, rate);
    run.line.SetRemoteCaller(rate != 0);
    run.line.SetLineSetting(LineSettingFor(rate));
  }

  /// The modem on the run's line, as the call-back drives it.
  Modem DoorModem() {
    return Modem(run.line, run.dialogue, run.waiter, fake.clock, fake.files, run.Config);
  }

  /// The log's outcome lines as marker + text from " *TN*" on, without the
  /// date, the time and the line end.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    std::string log = fake.dir.Read("tn.log");
    size_t pos = 0;
    while (pos < log.size()) {
      size_t end = log.find("\r\n", pos);
      if (end == std::string::npos) end = log.size();
      std::string line = log.substr(pos, end - pos);
      if (line.size() > 13 && line.compare(13, 5, " *TN*") == 0) {
        lines.push_back(line.substr(0, 1) + line.substr(13));
      }
      pos = end + 2;
    }
    return lines;
  }

  /// What the operator saw (the local stream).
  const std::string& Local() const { return fake.display.stream; }

  FakePlatform fake;
  tornelle::Run run{fake.platform()};
  /// The call-back's state, as the modem leaves it.
  CallState state;
};

}  // namespace tornelle

#endif  // TORNELLE_TESTING_CALL_TEST_FIXTURE_H_
