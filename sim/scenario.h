// A simulator scenario: how the simulated modem behaves, what happens when a
// number is dialled, and what the caller at the other end does. It is read
// from a small line-based text file (see docs/simulator.md) so a sysop can
// write one by hand; the modem and caller models take it as their whole
// configuration.
#ifndef TORNELLE_SIM_SCENARIO_H_
#define TORNELLE_SIM_SCENARIO_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace tornelle::sim {

/// What happens to one dial attempt.
struct DialOutcome {
  enum class Kind { kConnect, kBusy, kNoDialTone, kVoice, kNoAnswer, kNoCarrier, kSilent };
  Kind kind = Kind::kNoCarrier;
  int rate = 0;                   ///< connect rate; 0 = the scenario's connect rate
  std::optional<MonoTime> after;  ///< delay before the result; unset = the kind's default
  bool operator==(const DialOutcome&) const = default;
};

/// The outcomes for one number, used one per attempt; the last one repeats.
struct NumberRule {
  std::string number;  ///< as written in the scenario
  std::string digits;  ///< the digits (and * #) the dial string is matched by
  std::vector<DialOutcome> outcomes;
};

/// One step of a caller's script.
struct CallerStep {
  enum class Kind { kExpect, kPause, kSend, kDrop };
  Kind kind = Kind::kPause;
  std::string text;                 ///< kExpect: the text awaited; kSend: the keys typed
  MonoTime duration{0};             ///< kPause: how long
  std::optional<MonoTime> pause;    ///< kExpect: think time after the match (unset = default)
  std::optional<MonoTime> timeout;  ///< kExpect: give up after this long (unset = never)
  std::optional<MonoTime> typing;   ///< kSend: delay per character (unset = default)
  int line = 0;                     ///< line in the scenario file
};

struct Scenario {
  bool online_at_start = true;                 ///< the caller is on line when the door starts
  int start_rate = 2400;                       ///< the rate of that first call
  int connect_rate = 2400;                     ///< the rate of a call-back that connects
  bool echo = true;                            ///< E1 after reset
  bool verbose = true;                         ///< V1 after reset
  bool quiet = false;                          ///< Q1 after reset
  int dtr_mode = 2;                            ///< &D after reset (0 ignores DTR)
  std::vector<std::pair<int, int>> registers;  ///< S register values after reset
  std::vector<NumberRule> numbers;
  std::vector<DialOutcome> default_outcomes{DialOutcome{DialOutcome::Kind::kNoCarrier, 0, {}}};
  MonoTime caller_pause = std::chrono::milliseconds(500);  ///< think time after a prompt
  MonoTime typing = std::chrono::milliseconds(0);          ///< delay per typed character
  std::vector<CallerStep> first_call;  ///< what the caller does on the first call
  std::vector<CallerStep> call_back;   ///< what the caller does when called back
};

/// Reads a scenario from its text. Returns false and fills `error` with
/// "line N: what is wrong" on the first bad line.
bool ParseScenario(std::string_view text, Scenario* scenario, std::string* error);

/// Reads a scenario file. Returns false and fills `error` (with the file
/// name) when it cannot be read or parsed.
bool LoadScenario(const std::string& path, Scenario* scenario, std::string* error);

/// The digits, "*" and "#" of a dial string: what numbers are matched by.
std::string DialDigits(std::string_view dial_string);

/// The name of an outcome kind as written in a scenario ("busy", ...).
std::string_view OutcomeName(DialOutcome::Kind kind);

/// A text with control and non-ASCII bytes written as escapes (\r, \n, \xHH)
/// and quotes around it, for logs.
std::string QuoteText(std::string_view text);

}  // namespace tornelle::sim

#endif  // TORNELLE_SIM_SCENARIO_H_
