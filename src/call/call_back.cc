#include "call/call_back.h"

#include <string>

#include "run/ending.h"
#include "terminal/dialogue.h"
#include "validate/validate_caller.h"

namespace tornelle {

namespace {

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

void CallBack(Run& run, LongDistanceCalls calls) {
  if (IsLongDistanceCall(run.Call) && calls == LongDistanceCalls::kRefused) {
    // The caller stays on line: the board goes on with them.
    throw RunEnded(Ending::kLongDistance);
  }
  InstructCaller(run);
  DialCaller(run);
  ValidateCaller(run);
}

}  // namespace tornelle
