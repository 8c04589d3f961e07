// A run on the fake platform, for tests of the routines that take a Run: a
// remote caller at 2400 bit/s named JOHN DOE, a log file tn.log in the
// temporary directory, and a way to run a step that may end the run.
#ifndef TORNELLE_TESTING_TEST_RUN_H_
#define TORNELLE_TESTING_TEST_RUN_H_

#include <functional>
#include <string>

#include "call/run.h"
#include "console/hot_keys.h"
#include "platform/testing/fake_platform.h"
#include "port/line.h"
#include "run/ending.h"
#include "testing/ending_of.h"

namespace tornelle {

struct TestRun {
  TestRun() {
    run.ExitInfo.SetWord(ExitInfoRecord::kBaudRate, 2400);
    run.line.SetRemoteCaller(true);
    run.ExitInfo.SetString(ExitInfoRecord::kUserName, 35, "JOHN DOE");
    run.Config.LOGPATH = "tn.log";
    run.Config.USERTIMEOUT = 60;
  }

  /// Makes this a local-mode run (the drop file's rate 0).
  void MakeLocal() {
    run.ExitInfo.SetWord(ExitInfoRecord::kBaudRate, 0);
    run.line.SetRemoteCaller(false);
    run.waiter.SetCallerAtConsole(&run.Platform.keyboard);
  }
  /// Arms the operator's hot keys as the driver does once the caller is
  /// greeted.
  void ArmHotKeys() {
    run.waiter.ArmHotKeys([this] { run.hot_keys.Serve(); });
  }
  /// Opens the fake port as the door does at start-up.
  void Open() { run.line.OpenPort(run.Platform.ports, PortDeviceName(run.Config)); }
  /// The log file's contents.
  std::string Log() const { return fake.dir.Read("tn.log"); }

  FakePlatform fake;
  Run run{fake.platform()};
};

}  // namespace tornelle

#endif  // TORNELLE_TESTING_TEST_RUN_H_
