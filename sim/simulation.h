// One simulated line, owned together: the scenario, the event log, the
// caller and the modem in front of them. The modem and caller refer to each
// other and to the scenario, so keeping them in one object keeps their
// lifetimes right. Drivers (the RFC 2217 server, a test's virtual clock)
// talk to modem() and read caller() and log().
#ifndef TORNELLE_SIM_SIMULATION_H_
#define TORNELLE_SIM_SIMULATION_H_

#include <memory>

#include "sim/caller.h"
#include "sim/event_log.h"
#include "sim/modem.h"
#include "sim/scenario.h"

namespace tornelle::sim {

class Simulation {
 public:
  /// Builds the line; nothing happens until modem().Start().
  explicit Simulation(Scenario scenario);
  Simulation(const Simulation&) = delete;
  Simulation& operator=(const Simulation&) = delete;

  const Scenario& scenario() const { return *scenario_; }
  EventLog& log() { return *log_; }
  Caller& caller() { return *caller_; }
  Modem& modem() { return *modem_; }

 private:
  std::unique_ptr<const Scenario> scenario_;
  std::unique_ptr<EventLog> log_;
  std::unique_ptr<Caller> caller_;
  std::unique_ptr<Modem> modem_;
};

}  // namespace tornelle::sim

#endif  // TORNELLE_SIM_SIMULATION_H_
