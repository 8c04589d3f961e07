// A run on the fake platform for the phone screening tests: a remote caller
// "John Doe" at 2400 bps with the port open, a log in the temporary
// directory, and helpers to script the caller's answers and to see how a
// step ended the run.
#ifndef TORNELLE_TESTING_PHONE_TEST_FIXTURE_H_
#define TORNELLE_TESTING_PHONE_TEST_FIXTURE_H_

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "call/run.h"
#include "platform/testing/fake_platform.h"
#include "port/line.h"
#include "run/ending.h"
#include "testing/ending_of.h"

namespace tornelle {

class PhoneTest : public ::testing::Test {
 protected:
  static constexpr int kNotEnded = kReturned;

  PhoneTest() {
    run.Config.LOGPATH = "tn.log";
    run.Config.USERTIMEOUT = 600;
    run.ExitInfo.SetWord(ExitInfoRecord::kBaudRate, 2400);
    run.line.SetRemoteCaller(true);
    run.ExitInfo.SetString(ExitInfoRecord::kUserName, 35, "John Doe");
    run.line.OpenPort(run.Platform.ports, PortDeviceName(run.Config));
  }

  /// The caller types `lines`, one every ten seconds from now on.
  void Answer(const std::vector<std::string>& lines) {
    MonoTime at = fake.clock.Now();
    for (const std::string& line : lines) fake.port.ArriveAt(at += Seconds(10), line);
  }

  /// The log's lines without the header block the log starts with.
  std::string LogLines() const {
    std::string log = fake.dir.Read("tn.log");
    const std::string frame_end = std::string(48, '%') + "\r\n\r\n";
    size_t body = log.rfind(frame_end);
    return body == std::string::npos ? log : log.substr(body + frame_end.size());
  }

  /// A log line of the default clock's date and time.
  static std::string LogLine(char marker, const std::string& text) {
    return std::string(1, marker) + " 12-20 14:03 *TN*" + text + "\r\n";
  }

  const std::string& Sent() const { return fake.port.sent(); }

  FakePlatform fake;
  tornelle::Run run{fake.platform()};
};

}  // namespace tornelle

#endif  // TORNELLE_TESTING_PHONE_TEST_FIXTURE_H_
