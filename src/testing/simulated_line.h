// The far end of the door's serial line for whole-run tests: the simulated
// Hayes modem with its scripted caller, wired to a FakePort on the virtual
// clock. What the door sends reaches the modem at the virtual moment it
// leaves the port; DTR changes and line settings go to the modem too; what
// the modem answers arrives in the port, and its carrier drives the port's
// carrier detect. The modem's next event is always scheduled on the clock,
// so a waiting door jumps straight to the next thing the modem or the caller
// does, and a whole call with its pauses takes milliseconds.
//
// For a local-mode run the same caller can sit at the board's console
// instead: the script then reads what the door shows locally and types on
// the local keyboard.
#ifndef TORNELLE_TESTING_SIMULATED_LINE_H_
#define TORNELLE_TESTING_SIMULATED_LINE_H_

#include <set>
#include <string>
#include <string_view>

#include "platform/testing/fake_console.h"
#include "platform/testing/fake_port.h"
#include "platform/testing/virtual_clock.h"
#include "sim/caller.h"
#include "sim/event_log.h"
#include "sim/modem.h"
#include "sim/scenario.h"

namespace tornelle {

class SimulatedLine {
 public:
  /// Wires `port` to a modem and caller built from `scenario` (which the
  /// line copies); takes over the port's hooks. Call Start before the door runs.
  SimulatedLine(VirtualClock& clock, FakePort& port, sim::Scenario scenario);
  SimulatedLine(const SimulatedLine&) = delete;
  SimulatedLine& operator=(const SimulatedLine&) = delete;

  /// Puts the modem in its starting state at the clock's present time.
  void Start();
  /// Puts the caller at the board's console instead of behind the modem:
  /// their first-call script reads the local stream of `display` and types
  /// on `keyboard`. The modem stays idle. Call instead of Start.
  void StartAtConsole(FakeDisplay& display, FakeKeyboard& keyboard);

  sim::Modem& modem() { return modem_; }
  sim::Caller& caller() { return caller_; }
  const sim::EventLog& events() const { return events_; }

  /// Every command line the modem took in the command state, in order,
  /// without its carriage return (control bytes as the event log's escapes).
  std::vector<std::string> Commands() const;
  /// The dial strings of every dial command, exactly as sent.
  const std::vector<std::string>& Dialled() const { return modem_.dialled(); }

 private:
  // Runs the modem up to now and keeps its next event on the clock.
  void AdvanceAndSchedule();
  void Schedule();

  VirtualClock& clock_;
  FakePort& port_;
  sim::Scenario scenario_;
  sim::EventLog events_;
  sim::Caller caller_;
  sim::Modem modem_;
  // Times for which a wake-up is on the clock and has not fired yet.
  std::multiset<MonoTime> scheduled_;
};

}  // namespace tornelle

#endif  // TORNELLE_TESTING_SIMULATED_LINE_H_
