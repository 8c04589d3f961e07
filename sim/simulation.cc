/*
 * Builds the line's parts in declaration order, so each one is handed only parts that already
 * exist.
 */
#include "sim/simulation.h"

namespace tornelle::sim {

Simulation::Simulation(Scenario scenario)
    : scenario_(std::make_unique<const Scenario>(std::move(scenario))),
      log_(std::make_unique<EventLog>()),
      caller_(std::make_unique<Caller>(*scenario_, log_.get())),
      modem_(std::make_unique<Modem>(*scenario_, *caller_, log_.get())) {}

}  // namespace tornelle::sim
