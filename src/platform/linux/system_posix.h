// The process environment, the command interpreter and the signals on
// Linux. The shell runs as a child with the terminal handed over (the caller
// suspends the display around it); without a terminal on stdin its input is
// /dev/null, so it reads none of the door's keys. It starts with every
// signal handled as the system's default.
#ifndef TORNELLE_PLATFORM_LINUX_SYSTEM_POSIX_H_
#define TORNELLE_PLATFORM_LINUX_SYSTEM_POSIX_H_

#include <string>
#include <vector>

#include "platform/linux/signal_pipe.h"
#include "platform/system.h"

namespace tornelle {

class PosixSystem : public System {
 public:
  /// Stop requests come from `signals`; none without it.
  explicit PosixSystem(SignalPipe* signals = nullptr) : signals_(signals) {}

  /// The strings of `environ`, in their order.
  std::vector<std::string> Environment() override;
  /// Runs `command` (a program, or a command line for /bin/sh when it holds
  /// blanks; empty means $SHELL, else /bin/sh) and waits for it to end.
  /// Returns false and fills `error` when it could not be started.
  bool RunShell(const std::string& command, std::string* error) override;
  /// The next signal not handed out yet.
  std::optional<StopRequest> TakeStopRequest() override;

 private:
  SignalPipe* signals_;
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_LINUX_SYSTEM_POSIX_H_
