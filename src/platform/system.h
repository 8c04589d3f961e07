// The process environment, the command interpreter, and the requests from
// outside to end the run.
#ifndef TORNELLE_PLATFORM_SYSTEM_H_
#define TORNELLE_PLATFORM_SYSTEM_H_

#include <optional>
#include <string>
#include <vector>

namespace tornelle {

/// A request from outside the door to end the run: on Linux, a signal.
struct StopRequest {
  /// The line is gone (a hang-up), as opposed to an order to stop.
  bool line_gone = false;
  /// What asked, for the operator and the log: "SIGTERM".
  std::string name;
  bool operator==(const StopRequest&) const = default;
};

class System {
 public:
  virtual ~System() = default;
  /// The environment strings, "NAME=value", in their order.
  virtual std::vector<std::string> Environment() = 0;
  /// Runs `command` as an interactive command interpreter and waits for it.
  /// Returns false and fills `error` when it could not be started.
  virtual bool RunShell(const std::string& command, std::string* error) = 0;
  /// The oldest stop request not taken yet, or nothing. Each request is
  /// handed out once.
  virtual std::optional<StopRequest> TakeStopRequest() = 0;
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_SYSTEM_H_
