/*
 * Runs the call-back from the release of the line to a connection or the last failed attempt.
 * DialCaller clears the line, makes sure the caller is gone and prepares the modem, then either
 * takes the console as connected or enters the dialling loop. There one CallState passes through
 * PlaceCall and AwaitConnection, and its two fields decide whether to go on.
 */
#include "modem/modem.h"
#include "run/door_texts.h"
#include "support/timing.h"

namespace tornelle {
namespace {

// A line that answers every dial with NO DIAL TONE takes nothing from the
// attempts; this many dial commands per allowed attempt end the loop anyway.
constexpr int kDialsPerAttempt = 3;

}  // namespace

std::string SignedDecimal(int value) {
  // Gives 2400 as " 2400"; a negative value brings its own "-" from to_string.
  std::string text = value < 0 ? "" : " ";
  text += std::to_string(value);
  return text;
}

void Modem::SendCommand(const std::string& command) {
  line_.SendModem(command + std::string(kCrLf));
}

void Modem::PrepareModem(const ExitInfoRecord& caller) {
  dialogue_.ShowLocal("Initializing Modem using " + SignedDecimal(caller.BaudRate()) + " baud." +
                      std::string(kCrLf));
  line_.SetBaudRate();
  InitModem();
}

// The operator at the console is the caller: nothing to dial.
CallState Modem::StartLocal() {
  CallState state;
  state.Connected = 1;
  dialogue_.ShowLocal("* LOCAL *" + std::string(kCrLf));
  SendCommand(config_.OFFHOOK);
  return state;
}

CallState Modem::DialUntilConnected(StatusScreen& status, const ExitInfoRecord& caller,
                                    const Screening& call) {
  CallState state;
  const int max_attempts = config_.MAXATTEMPTS;
  int dials = 0;
  // With MAXATTEMPTS 2 the loop ends after 6 dials even if none was counted. With 0 it is never
  // entered, and the state returns unconnected.
  while (state.Connected == 0 && state.Attempts < max_attempts &&
         dials < kDialsPerAttempt * max_attempts) {
    waiter_.BetweenSteps();
    line_.HangUp();
    if (state.Attempts > 0) {
      status.ClearTextArea();
    }
    PlaceCall(caller, call, state);
    ++dials;
    AwaitConnection(call.SelectedNumber, state);
    // Only a failed attempt is cleared: ClearLine would hang up a call that has just connected.
    if (state.Connected == 0) {
      ClearLine();
    }
  }
  return state;
}

void Modem::ClearLine() {
  line_.HangUp();
  SendCommand(config_.OFFHOOK);
  WaitSeconds(clock_, config_.WAITTIME > 0 ? config_.WAITTIME : 0);
  SendCommand(config_.ONHOOK);
  line_.HangUp();
}

void Modem::PlaceCall(const ExitInfoRecord& caller, const Screening& call, CallState& state) {
  // Attempts is raised only after the command is sent, hence the + 1. A dial that was not counted
  // is followed by one with the same number.
  dialogue_.ShowLocal("Calling " + Quoted{caller.UserName()} + " at " + Quoted{call.DialString} +
                      " : Attempt #" + SignedDecimal(state.Attempts + 1) + " ");
  SendCommand(config_.DIALPREFIX + call.DialString + config_.MODEMSUFFIX);
  ++state.Attempts;
}

CallState Modem::DialCaller(StatusScreen& status, const ExitInfoRecord& caller,
                            const Screening& call) {
  ClearLine();
  // May end the run by an exception. It stands before PrepareModem so that neither the
  // initialisation nor the dial is sent while the caller still holds the line.
  EnsureLineReleased();
  status.ClearTextArea();
  PrepareModem(caller);
  if (!line_.RemoteCaller()) {
    return StartLocal();
  }
  return DialUntilConnected(status, caller, call);
}

}  // namespace tornelle
