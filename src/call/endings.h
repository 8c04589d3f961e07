// How each planned ending is carried out: one row of a table per ending, and
// the one routine that follows a row. The driver's catch of RunEnded is the
// only caller; tests read the rows and carry endings out themselves.
#ifndef TORNELLE_CALL_ENDINGS_H_
#define TORNELLE_CALL_ENDINGS_H_

#include <span>
#include <string>
#include <string_view>

#include "call/run.h"
#include "run/ending.h"

namespace tornelle {

/// What goes to the log.
enum class LogLines {
  kNone,     ///< nothing (before the configuration is read, or no log at all)
  kOutcome,  ///< one outcome line: marker, ResultTag, caller
  kAbort,    ///< the two abort lines: " - ABORTED       - " and " - ERR : " with the reason
};

/// One ending, in the order it is carried out. In texts, "@" stands for
/// the ending's subject.
struct EndingRow {
  Ending ending = Ending::kValidated;
  int exit_code = kExitValidated;
  /// To the operator first, then the ending's detail on a line of its own.
  std::string_view local_notice{};
  /// Then to the caller and the operator, drained.
  std::string_view caller_notice{};
  /// Then the bell and "Tornelle is aborting..." to the caller.
  bool abort_notice = false;
  /// The port released before the log line (the end of a call-back).
  bool port_first = false;
  LogLines log = LogLines::kNone;
  /// The outcome line's marker.
  char marker = ' ';
  /// The outcome line's ResultTag, or the abort's reason.
  std::string_view text{};
  /// The caller's name and number on the outcome line or the first abort line.
  bool with_caller = false;
  /// After the log line: the goodbye file of this configuration field is
  /// shown, after this notice to the operator.
  std::string DoorConfig::*goodbye = nullptr;
  std::string_view goodbye_notice{};
  /// DTR dropped before the port is released.
  bool hang_up = false;
  /// Seconds waited once the port is released.
  int pause_seconds = 0;
  /// The normal end: the whole local screen cleared and the thanks shown;
  /// every other ending clears only the text area, and only in DIRECT mode.
  bool farewell = false;
};

/// The row of `ending`.
const EndingRow& RowOf(Ending ending);
/// Every row, in the order of the endings.
std::span<const EndingRow> EndingRows();
/// Carries `ended` out and gives the exit code. An ending that arises while
/// another is carried out (the caller's carrier lost during its notice, a
/// goodbye file missing, an allocation that fails) is carried out in its
/// place.
int CarryOutEnding(Run& run, const RunEnded& ended);

}  // namespace tornelle

#endif  // TORNELLE_CALL_ENDINGS_H_
