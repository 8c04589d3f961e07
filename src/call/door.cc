#include "call/door.h"

#include <cstdio>
#include <new>
#include <sstream>

#include "call/call_back.h"
#include "call/command_line.h"
#include "call/endings.h"
#include "call/run.h"
#include "config/config_check.h"
#include "config/config_reader.h"
#include "console/hot_keys.h"
#include "console/status_screen.h"
#include "dropfile/exit_info_file.h"
#include "dropfile/password_on_file.h"
#include "log/activity_log.h"
#include "phone/bad_number.h"
#include "phone/duplicate_file.h"
#include "phone/long_distance.h"
#include "phone/long_distance_question.h"
#include "phone/phone_menu.h"
#include "phone/phone_number.h"
#include "platform/port_kind.h"
#include "port/line.h"
#include "run/ending.h"
#include "support/text.h"
#include "support/timing.h"
#include "terminal/dialogue.h"

namespace tornelle {
namespace {

// Step 1: the fixed values are the Run's own defaults; the hot keys stay
// unarmed until the caller is greeted.
void SetFixedValues(Run& run) {
  run.screen.image().SetCursor(1, 1);
  run.screen.image().SetCursorVisible(true);
}

// Step 2, in the run: the configuration file the command line names, or
// the ending of one that names more than one.
void TakeConfigFile(Run& run, const CommandLine& command) {
  if (command.action == CommandLineAction::kTooManyWords) {
    throw RunEnded(Ending::kCommandLine);
  }
  run.Config.ConfigFileName = command.config_file;
}

// Step 4. A flag line reads the caller's record already; a reading that
// stops short keeps the settings read before it, whose log the ending uses.
void ReadConfiguration(Run& run) {
  ConfigReading read = ReadConfig(run.Platform.files, run.Config.ConfigFileName, run.ExitInfo);
  run.Config = std::move(read.config);
  if (read.ending) {
    throw *read.ending;
  }
}

// Step 9: the caller's record, which says whether a remote caller is on
// the line or the operator is the caller.
void ReadCaller(Run& run) {
  run.ExitInfo = ReadExitInfo(run.Platform.files, run.Config);
  const bool remote = run.ExitInfo.BaudRate() != 0;
  run.line.SetRemoteCaller(remote);
  run.waiter.SetCallerAtConsole(remote ? nullptr : &run.Platform.keyboard);
}

// Steps 11 and 12: what the call-back and the validation need from the record.
void PrepareForCallBack(Run& run) {
  run.line.SetLineSetting(LineSettingFor(run.ExitInfo.BaudRate()));
  run.ExpectedPassword = run.ExitInfo.Password();
  UpperCase(run.ExpectedPassword);
}

// Step 13. F1 or F2 pressed before the handlers were armed is not a hot key:
// such presses still waiting are thrown away, any other key stays.
void ArmHotKeys(Run& run) {
  Keyboard& keyboard = run.Platform.keyboard;
  for (auto key = keyboard.Peek(); key == kF1 || key == kF2; key = keyboard.Peek()) {
    keyboard.Read();
  }
  run.waiter.ArmHotKeys([&run] { run.hot_keys.Serve(); });
}

// Step 14: the caller learns who answers, then the carrier is looked at.
void Greet(Run& run) {
  run.dialogue.SendBoth(std::string(kCrLf) + "Tornelle " + std::string(kVersionText) +
                        std::string(kCrLf));
  run.line.DrainOutput();
  run.line.CheckCarrier();
}

// Steps 1 to 14: from the command line to the greeting.
void StartUp(Run& run) {
  run.hot_keys.FindCommandInterpreter();  // step 3
  ReadConfiguration(run);                 // step 4
  run.log.CheckLogFile();
  // The serial line may be the terminal the door was started on.
  if (KindOfPort(PortDeviceName(run.Config)) == PortKind::kStdio) {
    run.Platform.release_console();
  }
  run.status.DrawTitle();                                             // step 5
  run.line.OpenPort(run.Platform.ports, PortDeviceName(run.Config));  // step 6
  WaitSeconds(run.Platform.clock, 1);                                 // step 7
  run.status.ClearTextArea();                                         // step 8, DIRECT only
  ReadCaller(run);                                                    // step 9
  run.status.ShowStatusLines();                                       // step 10
  run.line.RefuseLineWithoutCarrier();  // remote runs only: after the drop file
  PrepareForCallBack(run);              // steps 11 and 12
  RequirePasswordOnFile(run.ExitInfo);  // nobody is validated without one
  ArmHotKeys(run);                      // step 13
  Greet(run);                           // step 14
}

// Steps 15 to 21, in their order, with the operator's hot keys served
// between every two of them. The call-back hands over to the validation,
// whose outcome (step 21) ends the run.
[[noreturn]] void Verify(Run& run) {
  FileSystem& files = run.Platform.files;
  const DoorConfig& config = run.Config;
  const LockWait lock_wait{run.line, run.Platform.system, run.Platform.clock};
  run.waiter.BetweenSteps();
  run.Call = HandOverNumber(PhoneMenu(run.dialogue, run.line, run.Platform.clock, config,
                                      run.ExitInfo),  // step 15
                            run.status, run.line);
  const std::string& selected = run.Call.SelectedNumber;
  // A number that is no phone number, or a service or emergency number,
  // is never dialled, whatever the files say.
  CheckNeverDialled(selected);
  run.waiter.BetweenSteps();
  run.duplicates = CheckDuplicateNumber(files, config, selected, lock_wait);  // step 16
  run.waiter.BetweenSteps();
  CheckBadNumber(files, config, selected);  // step 17
  run.DuplicateRecord = PrepareDuplicateRecord(ScreenedNumber(selected, config), run.ExitInfo,
                                               run.Platform.clock.Local());
  run.waiter.BetweenSteps();
  run.Call = CleanDialString(run.Call, AskLongDistance(run.dialogue, config), config);  // step 18
  CheckBadDialString(files, config, run.Call);
  run.waiter.BetweenSteps();
  // The call window is looked at once, as the call-back begins.
  throw RunEnded(
      CallBack(run, LongDistanceCallsAt(config, run.Platform.clock.Local())));  // steps 19 to 21
}

// One run for the caller on line, the steps from the first to the outcome.
int RunForCaller(Platform& platform, const CommandLine& command) {
  Run run(platform);
  try {
    SetFixedValues(run);           // step 1
    TakeConfigFile(run, command);  // step 2
    StartUp(run);
    Verify(run);
  } catch (const RunEnded& ended) {
    return CarryOutEnding(run, ended);
  } catch (const std::bad_alloc&) {
    return CarryOutEnding(run, RunEnded(Ending::kOutOfMemory));
  }
}

}  // namespace

// What the command line asks for is known before anything else: help, the
// version and the configuration check need no run.
int RunDoor(Platform& platform, const std::vector<std::string>& args) {
  std::string complaint;
  const CommandLine command = ReadCommandLine(args, &complaint);
  switch (command.action) {
    case CommandLineAction::kHelp:
      platform.display.Stream(UsageText());
      return kExitValidated;
    case CommandLineAction::kVersion:
      platform.display.Stream(VersionLine());
      return kExitValidated;
    case CommandLineAction::kCheck: {
      std::ostringstream report;
      const int code = CheckConfiguration(platform, command.config_file, report);
      platform.display.Stream(report.str());
      return code;
    }
    case CommandLineAction::kRefused:
      // Through stdio: std::cerr would have the C++ streams set up their
      // locales at every start of the door, for a message seldom written.
      std::fputs(complaint.c_str(), stderr);
      std::fflush(stderr);
      return kExitCommandLine;
    case CommandLineAction::kRun:
    case CommandLineAction::kTooManyWords:
      break;
  }
  return RunForCaller(platform, command);
}

}  // namespace tornelle
