// The process environment and the command interpreter.
#ifndef TORNELLE_PLATFORM_SYSTEM_H_
#define TORNELLE_PLATFORM_SYSTEM_H_

#include <string>
#include <vector>

namespace tornelle {

class System {
 public:
  virtual ~System() = default;
  /// The environment strings, "NAME=value", in their order.
  virtual std::vector<std::string> Environment() = 0;
  /// Runs `command` as an interactive command interpreter and waits for it.
  /// Returns false and fills `error` when it could not be started.
  virtual bool RunShell(const std::string& command, std::string* error) = 0;
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_SYSTEM_H_
