// The conversation after the call-back: the called-back caller is greeted
// and asked for the account's password with three tries; the right one is
// recorded at once (record_validation.h), before the goodbye file and the
// closing lines that end every run that reached the call-back. The line is
// never hung up here: a validated caller stays on line.
#ifndef TORNELLE_VALIDATE_VALIDATE_CALLER_H_
#define TORNELLE_VALIDATE_VALIDATE_CALLER_H_

#include <string>

#include "console/status_screen.h"
#include "log/activity_log.h"
#include "modem/modem.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/system.h"
#include "port/line.h"
#include "run/door_config.h"
#include "run/ending.h"
#include "terminal/dialogue.h"
#include "validate/record_validation.h"

namespace tornelle {

class Validation {
 public:
  /// Talks through `dialogue` and `line` (whose carrier a wait for the
  /// duplicate-number file's lock looks at), clears `status`'s text area,
  /// and records in `files` and `log`; `system` may ask it to stop, and
  /// `clock` times it. `config` gives the texts, the goodbye files and the
  /// upgrade.
  Validation(Dialogue& dialogue, Line& line, StatusScreen& status, ActivityLog& log,
             FileSystem& files, System& system, Clock& clock, const DoorConfig& config)
      : dialogue_(dialogue),
        line_(line),
        status_(status),
        log_(log),
        files_(files),
        system_(system),
        clock_(clock),
        config_(config) {}

  /// Validates `caller` once the call-back got to `state`, and gives the
  /// outcome: kValidated, kNotValidated, or kNoConnect when it did not
  /// connect. Ends the run itself with exit code 4 when another node
  /// recorded the number meanwhile; 1 when a goodbye file cannot be opened,
  /// or the validation cannot be recorded whole (the duplicate-number file
  /// or the drop file); 8 or 9 from the line input or the output (after a
  /// validation, which stays recorded). A blank password on file matches
  /// nothing typed.
  [[nodiscard]] Ending ValidateCaller(const CallState& state, const ValidationCaller& caller);

 private:
  void Greet(const ValidationCaller& caller);
  bool AskPassword(const ValidationCaller& caller);
  void RequireGoodbye(const std::string& name);
  void Validated(const ValidationCaller& caller);
  void NotValidated();
  void SayGoodbye();

  Dialogue& dialogue_;
  Line& line_;
  StatusScreen& status_;
  ActivityLog& log_;
  FileSystem& files_;
  System& system_;
  Clock& clock_;
  const DoorConfig& config_;
};

}  // namespace tornelle

#endif  // TORNELLE_VALIDATE_VALIDATE_CALLER_H_
