// A modem and its caller on a virtual clock, for the simulator's tests:
// the test plays the door, sending bytes and moving DTR, and reads what the
// modem answered.
#ifndef TORNELLE_SIM_SIM_FIXTURE_TEST_H_
#define TORNELLE_SIM_SIM_FIXTURE_TEST_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/caller.h"
#include "sim/event_log.h"
#include "sim/modem.h"
#include "sim/scenario.h"
#include "sim/simulation.h"

namespace tornelle::sim {

class SimFixture : public ::testing::Test {
 protected:
  /// Builds the modem and caller from scenario text and starts them at 0.
  void Build(std::string_view text) {
    Scenario scenario;
    std::string error;
    ASSERT_TRUE(ParseScenario(text, &scenario, &error)) << error;
    sim_ = std::make_unique<Simulation>(std::move(scenario));
    scenario_ = &sim_->scenario();
    log_ = &sim_->log();
    caller_ = &sim_->caller();
    modem_ = &sim_->modem();
    modem_->SetOutput({[this](std::string_view b) { dte_.append(b); },
                       [this](bool on) { carrier_events_.push_back(on); }});
    modem_->Start(now_);
  }
  /// Sends bytes as the door does, at the current time.
  void Send(std::string_view bytes) { modem_->OnDteData(bytes, now_); }
  /// Moves the clock to `seconds` after start, running every event on the way.
  void RunUntil(double seconds) {
    MonoTime end(static_cast<int64_t>(seconds * 1e9));
    while (modem_->NextEventTime() <= end) {
      now_ = std::max(now_, modem_->NextEventTime());
      modem_->Advance(now_);
    }
    now_ = std::max(now_, end);
    modem_->Advance(now_);
  }
  /// What the modem sent the door since the last call, which it clears.
  std::string TakeDte() { return std::exchange(dte_, std::string()); }

  std::unique_ptr<Simulation> sim_;
  const Scenario* scenario_ = nullptr;
  EventLog* log_ = nullptr;
  Caller* caller_ = nullptr;
  Modem* modem_ = nullptr;
  MonoTime now_{0};
  std::string dte_;
  std::vector<bool> carrier_events_;
};

}  // namespace tornelle::sim

#endif  // TORNELLE_SIM_SIM_FIXTURE_TEST_H_
