// The planned endings of a run. A step that finds the run is over throws
// RunEnded with the outcome and what it is about (a file's name, a number);
// it may speak first (a refusal, a goodbye) but composes nothing of the
// ending itself. The driver's one catch carries the ending out from the
// table in call/endings.cc: notices, log lines, hang-up, port, exit code.
#ifndef TORNELLE_RUN_ENDING_H_
#define TORNELLE_RUN_ENDING_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/system.h"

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
  /// Told to stop from outside: the board treats it as a setup problem.
  kExitStopped = 1,
  /// A drop file without a password: as for a setup problem.
  kExitNoPassword = 1,
  /// The line kept its carrier after the hang-up: the modem needs setting up.
  kExitLineNotHungUp = 1,
};

/// Every way a run ends.
enum class Ending {
  kValidated,              ///< the right password: upgraded, recorded and logged already
  kNotValidated,           ///< three wrong passwords
  kNoConnect,              ///< no connection after every attempt
  kCommandLine,            ///< more than one word on the command line
  kConfigMissing,          ///< the configuration file cannot be opened
  kNoSysopName,            ///< the configuration names no SYSOPNAME
  kNoFossil,               ///< the port cannot be opened
  kFileMissing,            ///< a file that must exist cannot be opened
  kValidationFileMissing,  ///< the same, once the validation settled its outcome
  kUserAbort,              ///< the caller chose "A" at the menu
  kPhoneDupe,              ///< the number is already on file
  kBadNumber,              ///< the number is on the bad-number list
  kLongDistance,           ///< a long-distance call-back was refused
  kVoice,                  ///< a voice answered the call-back
  kInactivity,             ///< the caller typed nothing in time
  kCarrierLost,            ///< the caller's carrier dropped
  kStopped,                ///< an order from outside to stop (a signal)
  kOutOfMemory,            ///< an allocation failed
  kLineWithoutCarrier,     ///< a remote caller on a line that cannot report carrier
  kNoPassword,             ///< the drop file holds no password for the caller
  kLineNotHungUp,          ///< carrier stayed after every way of hanging up
};

/// Thrown to end the run; RunDoor catches it and carries it out. A step on
/// its way may catch one to put its own state right and throw it on; the
/// configuration reader gives it back with the settings read before it.
class RunEnded {
 public:
  /// `subject`: what the ending is about (a file's name, a number);
  /// `detail`: why, for the operator (an error of the system), or empty.
  explicit RunEnded(Ending ending, std::string subject = {}, std::string detail = {})
      : ending_(ending), subject_(std::move(subject)), detail_(std::move(detail)) {}
  Ending ending() const { return ending_; }
  const std::string& subject() const { return subject_; }
  const std::string& detail() const { return detail_; }

 private:
  Ending ending_;
  std::string subject_;
  std::string detail_;
};

/// Ends the run when a stop was requested from outside since the last look:
/// a line gone as a lost carrier, an order to stop as kStopped with the
/// request's name as subject. Does nothing otherwise.
void EndIfStopRequested(System& system);

/// The largest text file the door reads whole: the configuration.
inline constexpr uint64_t kMaxWholeTextFile = uint64_t{1} << 20;

/// The file `name` of `files`, opened for reading. When it cannot be opened
/// (missing, unreadable, not a regular file) the run ends as `missing`, or
/// as kConfigMissing when it bears the configuration file's name,
/// `config_file`, with the file system's reason as the detail.
std::unique_ptr<InputFile> OpenInputOrAbort(FileSystem& files, std::string_view config_file,
                                            const std::string& name,
                                            Ending missing = Ending::kFileMissing);
/// The contents of the file `name`, at most kMaxWholeTextFile bytes. When it
/// cannot be opened or read, or is larger, the run ends as OpenInputOrAbort
/// says.
std::string OpenOrAbort(FileSystem& files, std::string_view config_file, const std::string& name,
                        Ending missing = Ending::kFileMissing);

}  // namespace tornelle

#endif  // TORNELLE_RUN_ENDING_H_
