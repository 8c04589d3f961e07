#include "modem/dialling_loop.h"

#include "console/status_screen.h"
#include "modem/fossil_port.h"
#include "modem/modem_commands.h"
#include "support/timing.h"
#include "terminal/output.h"

namespace tornelle {
namespace {

// A line that answers every dial with NO DIAL TONE takes nothing from the
// attempts; this many dial commands per allowed attempt end the loop anyway.
constexpr int kDialsPerAttempt = 3;

void SendCommand(Run& run, const std::string& command) {
  SendModem(run, command + std::string(kCrLf));
}

void PrepareModem(Run& run) {
  ShowLocal(run, "Initializing Modem using " + SignedDecimal(run.exit_info.BaudRate()) + " baud." +
                     std::string(kCrLf));
  SetBaudRate(run);
  InitModem(run);
}

// The operator at the console is the caller: nothing to dial.
void StartLocal(Run& run) {
  run.call_state.connected = 1;
  ShowLocal(run, "* LOCAL *" + std::string(kCrLf));
  SendCommand(run, run.config.OFFHOOK);
}

void DialUntilConnected(Run& run) {
  CallState& state = run.call_state;
  const int max_attempts = run.config.MAXATTEMPTS;
  int dials = 0;
  while (state.connected == 0 && state.attempts < max_attempts &&
         dials < kDialsPerAttempt * max_attempts) {
    run.BetweenSteps();
    HangUp(run);
    if (state.attempts > 0) {
      ClearTextArea(run);
    }
    PlaceCall(run);
    ++dials;
    AwaitConnection(run);
    if (state.connected == 0) {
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
  HangUp(run);
  SendCommand(run, run.config.OFFHOOK);
  WaitSeconds(run.platform.clock, run.config.WAITTIME > 0 ? run.config.WAITTIME : 0);
  SendCommand(run, run.config.ONHOOK);
  HangUp(run);
}

void PlaceCall(Run& run) {
  ShowLocal(run, "Calling " + run.exit_info.UserName() + " at " + run.DialString + " : Attempt #" +
                     SignedDecimal(run.call_state.attempts + 1) + " ");
  SendCommand(run, run.config.DIALPREFIX + run.DialString + run.config.MODEMSUFFIX);
  ++run.call_state.attempts;
}

void DialCaller(Run& run) {
  ClearLine(run);
  ClearTextArea(run);
  PrepareModem(run);
  if (run.LocalMode()) {
    StartLocal(run);
    return;
  }
  DialUntilConnected(run);
}

}  // namespace tornelle
