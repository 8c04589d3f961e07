// The options of a command line read the GNU way (getopt_long): anywhere
// among the words, long ones cut short while they stay unique, "--NAME=VALUE"
// or "--NAME VALUE", "--" before words that begin with "-". The complaints
// are glibc's texts, worded here so that they name the program as it is
// known and read the same in every locale; a mistyped long option gets the
// one it is a slip of.
#ifndef TORNELLE_SUPPORT_COMMAND_OPTIONS_H_
#define TORNELLE_SUPPORT_COMMAND_OPTIONS_H_

#include <optional>
#include <string>
#include <vector>

namespace tornelle {

/// Whether an option takes a value.
enum class OptionValue { kNone, kRequired, kOptional };

/// One option a program knows.
struct OptionSpec {
  const char* name;  ///< the long name, without "--"
  OptionValue value = OptionValue::kNone;
  char short_name = 0;  ///< 0: none
  /// Reading stops at this option, as for --help: what follows is not
  /// looked at.
  bool final = false;
};

/// One option as given: the index of its spec, and its value.
struct GivenOption {
  size_t spec = 0;
  std::optional<std::string> value;
};

/// What the command line said.
struct ReadOptions {
  std::vector<GivenOption> given;  ///< in their order
  std::vector<std::string> operands;
  std::string error;  ///< the complaint without the program's name; empty when none
};

/// Reads `args` (without the program's name) against `specs`.
ReadOptions ReadCommandOptions(const std::vector<std::string>& args,
                               const std::vector<OptionSpec>& specs);

}  // namespace tornelle

#endif  // TORNELLE_SUPPORT_COMMAND_OPTIONS_H_
