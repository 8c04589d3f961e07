#include "modem/dialling_loop.h"

#include "console/status_screen.h"
#include "modem/line_release.h"
#include "modem/modem_commands.h"
#include "port/line.h"
#include "support/timing.h"
#include "terminal/dialogue.h"

namespace tornelle {
namespace {

// A line that answers every dial with NO DIAL TONE takes nothing from the
// attempts; this many dial commands per allowed attempt end the loop anyway.
constexpr int kDialsPerAttempt = 3;

void SendCommand(Run& run, const std::string& command) {
  run.line.SendModem(command + std::string(kCrLf));
}

void PrepareModem(Run& run) {
  run.dialogue.ShowLocal("Initializing Modem using " + SignedDecimal(run.ExitInfo.BaudRate()) +
                         " baud." + std::string(kCrLf));
  run.line.SetBaudRate();
  InitModem(run);
}

// The operator at the console is the caller: nothing to dial.
void StartLocal(Run& run) {
  run.CallState.Connected = 1;
  run.dialogue.ShowLocal("* LOCAL *" + std::string(kCrLf));
  SendCommand(run, run.Config.OFFHOOK);
}

void DialUntilConnected(Run& run) {
  CallState& state = run.CallState;
  const int max_attempts = run.Config.MAXATTEMPTS;
  int dials = 0;
  while (state.Connected == 0 && state.Attempts < max_attempts &&
         dials < kDialsPerAttempt * max_attempts) {
    run.waiter.BetweenSteps();
    run.line.HangUp();
    if (state.Attempts > 0) {
      run.status.ClearTextArea();
    }
    PlaceCall(run);
    ++dials;
    AwaitConnection(run);
    if (state.Connected == 0) {
      ClearLine(run);
    }
  }
}

}  // namespace

std::string SignedDecimal(int value) {
  std::string text = value < 0 ? "" : " ";
  text += std::to_string(value);
  return text;
}

void ClearLine(Run& run) {
  run.line.HangUp();
  SendCommand(run, run.Config.OFFHOOK);
  WaitSeconds(run.Platform.clock, run.Config.WAITTIME > 0 ? run.Config.WAITTIME : 0);
  SendCommand(run, run.Config.ONHOOK);
  run.line.HangUp();
}

void PlaceCall(Run& run) {
  run.dialogue.ShowLocal("Calling " + Quoted{run.ExitInfo.UserName()} + " at " +
                         Quoted{run.Call.DialString} + " : Attempt #" +
                         SignedDecimal(run.CallState.Attempts + 1) + " ");
  SendCommand(run, run.Config.DIALPREFIX + run.Call.DialString + run.Config.MODEMSUFFIX);
  ++run.CallState.Attempts;
}

void DialCaller(Run& run) {
  ClearLine(run);
  EnsureLineReleased(run);
  run.status.ClearTextArea();
  PrepareModem(run);
  if (!run.line.RemoteCaller()) {
    StartLocal(run);
    return;
  }
  DialUntilConnected(run);
}

}  // namespace tornelle
