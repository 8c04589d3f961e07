#include "call/call_back.h"

#include <string>

#include "run/ending.h"
#include "terminal/line_input.h"
#include "terminal/output.h"
#include "terminal/show_file.h"
#include "validate/validate_caller.h"

namespace tornelle {

namespace {

const std::string kLineEnd(kCrLf);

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

void CallBack(Run& run, LongDistanceCalls calls) {
  if (IsLongDistanceCall(run) && calls == LongDistanceCalls::kRefused) {
    // The caller stays on line: the board goes on with them.
    throw RunEnded(Ending::kLongDistance);
  }
  InstructCaller(run);
  DialCaller(run);
  ValidateCaller(run);
}

}  // namespace tornelle
