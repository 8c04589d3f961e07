// A subcommand's words once its options are read: the operands in their
// order and the value of every option given (the last one where an option
// is given twice; the empty text for an option without a value).
#ifndef TORNELLE_ADMIN_COMMAND_ARGS_H_
#define TORNELLE_ADMIN_COMMAND_ARGS_H_

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tornelle {

struct CommandArgs {
  std::vector<std::string> operands;
  std::map<std::string, std::string, std::less<>> options;

  bool Has(std::string_view option) const { return options.find(option) != options.end(); }
  /// The option's value, or `otherwise` when it was not given.
  std::string Value(std::string_view option, const std::string& otherwise = "") const {
    const auto found = options.find(option);
    return found == options.end() ? otherwise : found->second;
  }
};

}  // namespace tornelle

#endif  // TORNELLE_ADMIN_COMMAND_ARGS_H_
