// The process environment and the command interpreter on Linux. The shell
// runs as a child with the terminal handed over (the caller suspends the
// display around it); without a terminal on stdin its input is /dev/null,
// so it reads none of the door's keys.
#ifndef TORNELLE_PLATFORM_LINUX_SYSTEM_POSIX_H_
#define TORNELLE_PLATFORM_LINUX_SYSTEM_POSIX_H_

#include <string>
#include <vector>

#include "platform/system.h"

namespace tornelle {

class PosixSystem : public System {
 public:
  /// The strings of `environ`, in their order.
  std::vector<std::string> Environment() override;
  /// Runs `command` (a program, or a command line for /bin/sh when it holds
  /// blanks; empty means $SHELL, else /bin/sh) and waits for it to end.
  /// Returns false and fills `error` when it could not be started.
  bool RunShell(const std::string& command, std::string* error) override;
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_LINUX_SYSTEM_POSIX_H_
