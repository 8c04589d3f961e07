// The planned endings of a run: the abort notice and its two log lines, the
// open-or-abort of files that must exist, and the exit with a code of the
// table. ExitWithCode throws RunEnded, which only RunDoor catches.
#ifndef TORNELLE_RUN_ENDING_H_
#define TORNELLE_RUN_ENDING_H_

#include <string>

#include "run/run.h"

namespace tornelle {

/// Exit codes of the planned endings.
enum ExitCode : int {
  kExitValidated = 0,
  kExitFileMissing = 1,
  kExitNotValidated = 2,
  kExitNoSysopName = 3,
  kExitPhoneDupe = 4,
  kExitUserAbort = 5,
  kExitNoFossil = 6,
  kExitLongDistance = 7,
  kExitInactivity = 8,
  kExitCarrierLost = 9,
  kExitVoice = 10,
  kExitBadNumber = 11,
  kExitCommandLine = 13,
};

/// Thrown to end the run; carries the exit code. Caught only by RunDoor.
class RunEnded {
 public:
  explicit RunEnded(int code) : code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

/// Bell and notice to the caller, then LogAbort. Safe without an open port.
void AbortRun(Run& run);
/// The two abort log lines alone.
void LogAbort(Run& run);
/// Reads the file named by AbortReason and returns its contents. When it
/// cannot be opened: the message, the abort lines (unless it is the
/// configuration file), ClosePort and exit code 1.
std::string OpenOrAbort(Run& run);
/// The failing half of OpenOrAbort, for a file named by AbortReason that
/// was opened but cannot be used: the message, the abort lines (unless it
/// is the configuration file), ClosePort and exit code 1.
[[noreturn]] void FailToOpen(Run& run);
/// Closes every file, clears the text area in DIRECT mode and ends the run.
[[noreturn]] void ExitWithCode(Run& run, int code);
/// The normal end of a validated run: exit code 0, files closed.
[[noreturn]] void EndValidated(Run& run);

}  // namespace tornelle

#endif  // TORNELLE_RUN_ENDING_H_
