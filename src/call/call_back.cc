/*
 * Takes a run from the long-distance check to the outcome of the validation. A refused call leaves
 * by an exception before anything is sent to the caller; otherwise InstructCaller, the dialling
 * and the validation follow in that order, all on the run's one line and dialogue.
 */
#include "call/call_back.h"

#include <string>

#include "run/ending.h"
#include "terminal/dialogue.h"
#include "validate/validate_caller.h"

namespace tornelle {

namespace {

// A std::string, so that + can join it to the literals below.
const std::string kLineEnd(kCrLf);

void InstructCaller(Run& run) {
  run.dialogue.SendBothAndDrain(
      kLineEnd + "Prepare for an incoming call to your system.  If your modem" + kLineEnd);
  run.dialogue.SendBothAndDrain(
      "will not auto-answer then when you see the word RING on your screen" + kLineEnd);
  run.dialogue.SendBothAndDrain("type ATA and hit your <ENTER> key...." + kLineEnd + kLineEnd);
  run.dialogue.SendBothAndDrain("When you are ready to start, Press <ENTER>.");
  run.dialogue.ReadLine();  // what was typed does not matter
  run.dialogue.ShowLocal(kLineEnd + "Proceeding Normally.");
  run.dialogue.SendBothAndDrain(kLineEnd + kLineEnd + "Click!");
}

}  // namespace

Ending CallBack(Run& run, LongDistanceCalls calls) {
  // Both must hold: a local number is called back even while long-distance calls are refused.
  if (IsLongDistanceCall(run.Call) && calls == LongDistanceCalls::kRefused) {
    // The caller stays on line: the board goes on with them.
    throw RunEnded(Ending::kLongDistance);
  }
  Platform& platform = run.Platform;
  InstructCaller(run);
  Modem modem(run.line, run.dialogue, run.waiter, platform.clock, platform.files, run.Config);
  // Not examined here; ValidateCaller is handed the state and decides what it means.
  const CallState state = modem.DialCaller(run.status, run.ExitInfo, run.Call);
  Validation validation(run.dialogue, run.line, run.status, run.log, platform.files,
                        platform.system, platform.clock, run.Config);
  return validation.ValidateCaller(state, {run.ExitInfo, run.ExpectedPassword, run.Call,
                                           run.duplicates, run.DuplicateRecord});
}

}  // namespace tornelle
