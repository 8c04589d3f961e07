// One line of the activity log, as the door writes it and as the sysop's
// tools read it back:
//
//   + 12-21 14:03 *TN* - VALIDATED     - John Smith at 5551234
//
// the marker, a blank, the date as MM-DD, a blank, the time as HH:MM, the
// program mark " *TN*", then the text: an outcome tag with the caller's
// name and number, or one of the two lines of an abort. The log holds no
// year. Control codes in the text (names and numbers come from callers and
// the drop file) are written as "?", so that one entry is always one line.
#ifndef TORNELLE_LOG_LOG_ENTRY_H_
#define TORNELLE_LOG_LOG_ENTRY_H_

#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace tornelle {

/// The texts of an abort's two lines, each followed by what it is about.
inline constexpr std::string_view kAbortedTag = " - ABORTED       - ";
inline constexpr std::string_view kErrorTag = " - ERR : ";

/// What one entry line says.
struct LogEntry {
  char marker = ' ';
  int month = 1;  ///< 1-12
  int day = 1;    ///< 1-31
  int hour = 0;
  int minute = 0;
  std::string text;  ///< everything behind " *TN*"
};

/// The entry line for `text` with `marker` at `when`, ended by CR LF.
std::string ComposeLogEntry(char marker, const LocalTime& when, std::string_view text);
/// The entry `line` holds (without its line end; a CR at its end is left
/// out), or nothing for a line that is none: the header block, a note of
/// the sysop's, a line cut short.
std::optional<LogEntry> ParseLogEntry(std::string_view line);

}  // namespace tornelle

#endif  // TORNELLE_LOG_LOG_ENTRY_H_
