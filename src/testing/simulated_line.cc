/*
 * Couples the fake port to the simulated modem on the virtual clock. Port hooks pass bytes, DTR
 * and line settings to the modem, and the modem's output comes back as arriving bytes and carrier.
 * Each such input may change the modem's next event, so the hooks end in Schedule, whose wake-ups
 * advance the modem and schedule again.
 */
#include "testing/simulated_line.h"

namespace tornelle {

SimulatedLine::SimulatedLine(VirtualClock& clock, FakePort& port, sim::Scenario scenario)
    : clock_(clock),
      port_(port),
      scenario_(std::move(scenario)),
      caller_(scenario_, &events_),
      modem_(scenario_, caller_, &events_) {
  // These callbacks hold `this`, so the line must outlive any use of the port and any wake-up
  // pending on the clock.
  modem_.SetOutput({[this](std::string_view bytes) { port_.Arrive(bytes); },
                    [this](bool carrier) { port_.SetCarrier(carrier); }});
  // Every byte reaches the modem at the moment it leaves the port.
  port_.on_sent = [this](uint8_t byte) {
    const char c = static_cast<char>(byte);
    modem_.OnDteData(std::string_view(&c, 1), clock_.Now());
    Schedule();
  };
  port_.on_dtr = [this](bool on) {
    modem_.SetDtr(on, clock_.Now());
    Schedule();
  };
  port_.on_line = [this](int bits_per_second) {
    modem_.SetLine(bits_per_second, clock_.Now());
    Schedule();
  };
}

void SimulatedLine::Start() {
  port_.SetCarrier(false);  // the modem raises it when it starts on line
  modem_.Start(clock_.Now());
  Schedule();
}

void SimulatedLine::StartAtConsole(FakeDisplay& display, FakeKeyboard& keyboard) {
  scenario_.online_at_start = false;
  port_.SetCarrier(false);
  modem_.Start(clock_.Now());
  caller_.SetLink({[&keyboard](std::string_view keys, MonoTime) {
                     for (char c : keys) {
                       keyboard.Press(Key{static_cast<uint8_t>(c), 0});
                     }
                   },
                   [](MonoTime) {}});
  display.on_stream = [this](std::string_view bytes) {
    caller_.Receive(bytes, clock_.Now());
    Schedule();
  };
  caller_.Connected(sim::CallKind::kFirstCall, clock_.Now());
  AdvanceAndSchedule();
}

std::vector<std::string> SimulatedLine::Commands() const {
  std::vector<std::string> commands;
  for (const std::string& entry : events_.Find("DTE")) {
    // An entry `DTE "ATZ"` becomes `"ATZ"` here and ATZ once the quotes are off.
    std::string_view line = std::string_view(entry).substr(4);  // after "DTE "
    if (line.size() >= 2 && line.front() == '"' && line.back() == '"') {
      line = line.substr(1, line.size() - 2);
    }
    commands.emplace_back(line);
  }
  return commands;
}

void SimulatedLine::AdvanceAndSchedule() {
  modem_.Advance(clock_.Now());
  Schedule();
}

void SimulatedLine::Schedule() {
  const MonoTime next = modem_.NextEventTime();
  if (next == MonoTime::max()) {
    return;
  }
  // A wake-up at or before `next` reschedules when it fires.
  if (!scheduled_.empty() && *scheduled_.begin() <= next) {
    return;
  }
  // With a wake-up pending at 5 s and `next` at 3 s, both stay on the clock; the later one just
  // advances the modem again.
  scheduled_.insert(next);
  clock_.At(next, [this, next] {
    // Must come before rescheduling: a fired time left in the set would make Schedule return early
    // and no further wake-up would be set.
    scheduled_.erase(scheduled_.find(next));
    AdvanceAndSchedule();
  });
}

}  // namespace tornelle
