// The configuration keywords, one row each, in the order the reader tests
// them: the keyword, the kind of its value, the DoorConfig field it sets
// and its "given" switch, the values that switch something else on or off,
// and what `tornelle --check` needs to explain a value. The reader applies a
// line by its keyword's row; the check walks the same rows.
#ifndef TORNELLE_CONFIG_KEYWORD_TABLE_H_
#define TORNELLE_CONFIG_KEYWORD_TABLE_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "run/door_config.h"

namespace tornelle {

/// How a value is converted, and what it stands for.
enum class ValueKind {
  kText,          ///< stored as written
  kUpperText,     ///< a-z turned into A-Z
  kModemCommand,  ///< upper text, each "|" then a carriage return
  kFileName,      ///< text naming a file; blanks around it are part of the name
  kDevice,        ///< text naming the port's device
  kInteger,       ///< a 16-bit integer
  kWholeSeconds,  ///< a 16-bit integer count of seconds
  kTimeOfDay,     ///< a 16-bit integer written as HHMM
  kForeground,    ///< a 16-bit integer: 0-15 colours, 16-31 the same blinking
  kBackground,    ///< a 16-bit integer: 0-7
  kSeconds,       ///< seconds with their fraction
  kFlagPattern,   ///< upper text: the pattern of one flag set
};

/// The flag set (0-3 for A-D) a flag keyword computes.
struct FlagSet {
  int set = 0;
};

/// The field a keyword sets: a value, a list that accumulates, a flag set,
/// or none (the keyword only switches).
using ConfigField =
    std::variant<std::monostate, std::string DoorConfig::*,
                 std::optional<std::string> DoorConfig::*, int16_t DoorConfig::*,
                 float DoorConfig::*, std::vector<std::string> DoorConfig::*, FlagSet>;

/// A value (after its conversion) that sets a switch.
struct ValueSwitch {
  std::string_view value{};
  bool DoorConfig::*target = nullptr;
  bool on = true;
};

/// What a keyword's value means, for the check's report: a text of its own
/// (to the right of the value as shown, or in its place when there is no field).
using ValueMeaning = std::string_view (*)(const DoorConfig&);

struct Keyword {
  std::string_view name{};
  ValueKind kind = ValueKind::kText;
  ConfigField field{};
  bool DoorConfig::*given = nullptr;  ///< switched on by every line of the keyword
  size_t most = 0;                    ///< a list keeps this many entries, later lines are dropped
  std::span<const ValueSwitch> switches{};
  // For the check.
  std::string_view words{};      ///< the values that mean something, blank-separated
  std::string_view otherwise{};  ///< what any other value does
  bool slips_only = false;       ///< other values are fine; only a near miss of a word is a slip
  std::string_view negative{};   ///< why a negative value makes no sense
  ValueMeaning meaning = nullptr;
};

/// Every keyword, in the order of the table.
std::span<const Keyword> Keywords();
/// The row of `name` (upper-cased), or null for a keyword that is not known.
const Keyword* FindKeyword(std::string_view name);

/// True for a keyword whose lines accumulate into a list.
constexpr bool IsList(const Keyword& keyword) {
  return std::holds_alternative<std::vector<std::string> DoorConfig::*>(keyword.field);
}
/// The flag set of a flag keyword, or nothing.
constexpr std::optional<int> FlagSetOf(const Keyword& keyword) {
  const FlagSet* flags = std::get_if<FlagSet>(&keyword.field);
  return flags ? std::optional<int>(flags->set) : std::nullopt;
}
/// True for the kinds read as 16-bit integers.
constexpr bool IsInteger(ValueKind kind) {
  switch (kind) {
    case ValueKind::kInteger:
    case ValueKind::kWholeSeconds:
    case ValueKind::kTimeOfDay:
    case ValueKind::kForeground:
    case ValueKind::kBackground:
      return true;
    default:
      return false;
  }
}
/// True for the kinds read as numbers.
constexpr bool IsNumber(ValueKind kind) { return IsInteger(kind) || kind == ValueKind::kSeconds; }

}  // namespace tornelle

#endif  // TORNELLE_CONFIG_KEYWORD_TABLE_H_
