#include "call/call_back.h"

#include <string>

#include "run/ending.h"
#include "log/activity_log.h"
#include "port/fossil_port.h"
#include "phone/long_distance.h"
#include "terminal/line_input.h"
#include "terminal/output.h"
#include "terminal/show_file.h"
#include "validate/validate_caller.h"

namespace tornelle {

namespace {

const std::string kLineEnd(kCrLf);

bool LongDistance(const Run& run) { return run.LongDistanceAnswer == 'Y'; }

// The caller stays on line: the board goes on with them.
[[noreturn]] void RefuseLongDistance(Run& run) {
  run.LogMarker = ' ';
  run.ResultTag = " - LONG DISTANCE - ";
  run.LogWithCaller = true;
  WriteLog(run);
  ShowLocal(run, kLineEnd + "Long Distance Checking enabled - informing user...");
  run.AbortReason = run.Config.LDGOODBYE;
  std::string contents = OpenOrAbort(run);
  ShowFile(run, contents);
  ClosePort(run);
  ExitWithCode(run, kExitLongDistance);
}

void InstructCaller(Run& run) {
  SendBothAndDrain(
      run, kLineEnd + "Prepare for an incoming call to your system.  If your modem" + kLineEnd);
  SendBothAndDrain(
      run, "will not auto-answer then when you see the word RING on your screen" + kLineEnd);
  SendBothAndDrain(run, "type ATA and hit your <ENTER> key...." + kLineEnd + kLineEnd);
  SendBothAndDrain(run, "When you are ready to start, Press <ENTER>.");
  ReadLine(run);  // what was typed does not matter
  ShowLocal(run, kLineEnd + "Proceeding Normally.");
  SendBothAndDrain(run, kLineEnd + kLineEnd + "Click!");
}

}  // namespace

void CallBack(Run& run) {
  if (LongDistance(run)) {
    run.DialString = "1" + run.DialString;
  }
  ApplyCallWindow(run);
  if (LongDistance(run) && run.Config.LONGDISTANCE == "NOLDCALL") {
    RefuseLongDistance(run);
  }
  InstructCaller(run);
  DialCaller(run);
  ValidateCaller(run);
}

}  // namespace tornelle
