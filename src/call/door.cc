#include "call/door.h"

#include <sstream>

#include "call/command_line.h"
#include "call/ending.h"
#include "call/run.h"
#include "config/config_check.h"
#include "config/config_reader.h"
#include "dropfile/exit_info_file.h"
#include "log/activity_log.h"
#include "modem/fossil_port.h"
#include "support/text.h"
#include "support/timing.h"
#include "terminal/output.h"

namespace tornelle {
namespace {

// Step 1: the fixed values are the Run's own defaults; the hot keys are
// attached (ServeHotKeys) but stay unarmed until the caller is greeted.
void SetFixedValues(Run& run) {
  run.hot_keys_armed = false;
  run.screen.SetCursor(1, 1);
  run.screen.SetCursorVisible(true);
}

// Steps 11 and 12: what the call-back and the validation need from the record.
void PrepareForCallBack(Run& run) {
  run.LineSetting = LineSettingFor(run.exit_info.BaudRate());
  run.ExpectedPassword = run.exit_info.Password();
  UpperCase(run.ExpectedPassword);
}

// Step 14: the caller learns who answers, then the carrier is looked at.
void Greet(Run& run) {
  SendBoth(run, std::string(kCrLf) + "Tornelle " + std::string(kVersionText) + std::string(kCrLf));
  DrainOutput(run);
  CheckCarrier(run);
}

// Steps 1 to 14: from the command line to the greeting.
void StartUp(Run& run) {
  // Step 3, FindCommandInterpreter, is not in this build yet.
  ReadConfig(run);  // step 4
  // Step 5, DrawTitle (console/status_screen.h), is not in this build yet;
  // until it is, the log header it prepares is made here.
  ComposeLogHeader(run);
  OpenPort(run);                                        // step 6
  WaitSeconds(run.platform.clock, 1);                   // step 7
  if (run.config.Direct()) run.screen.ClearTextArea();  // step 8
  ReadExitInfo(run);                                    // step 9
  // Step 10, ShowStatusLines (console/status_screen.h), is not in this build yet.
  PrepareForCallBack(run);    // steps 11 and 12
  run.hot_keys_armed = true;  // step 13
  Greet(run);                 // step 14
}

// Until the verification is part of the door, the run stops after the
// greeting: nothing is logged, the port is released without dropping the
// line, and the board is told the caller was not validated, so nobody is
// upgraded.
int StopBeforeVerification(Run& run) {
  ClosePort(run);
  run.platform.display.Present(run.screen);
  return kExitNotValidated;
}

// Steps 15 to 21, in their order, with the operator's hot keys served
// between every two of them. ValidateCaller (step 20) ends the run with the
// outcome of step 21.
int Verify(Run& run) {
  run.BetweenSteps();
  // Step 15, PhoneMenu, is not in this build yet.
  // Step 16, CheckDuplicateNumber, is not in this build yet.
  // Step 17, CheckBadNumber and PrepareDuplicateRecord, are not in this build yet.
  // Step 18, AskLongDistance and CleanDialString, are not in this build yet.
  // Step 19, CallBack, is not in this build yet.
  // Steps 20 and 21, ValidateCaller, are not in this build yet.
  return StopBeforeVerification(run);
}

}  // namespace

int RunDoor(Platform& platform, const std::vector<std::string>& args) {
  Run run(platform);
  try {
    SetFixedValues(run);                      // step 1
    switch (ConfigFileFromArgs(run, args)) {  // step 2
      case CommandLineAction::kHelp:
        platform.display.Stream(UsageText());
        return kExitValidated;
      case CommandLineAction::kVersion:
        platform.display.Stream(VersionLine());
        return kExitValidated;
      case CommandLineAction::kCheck: {
        std::ostringstream report;
        const int code = CheckConfiguration(platform, run.ConfigFileName, report);
        platform.display.Stream(report.str());
        return code;
      }
      case CommandLineAction::kRun:
        break;
    }
    StartUp(run);
    return Verify(run);
  } catch (const RunEnded& ended) {
    return ended.code();
  }
}

}  // namespace tornelle
