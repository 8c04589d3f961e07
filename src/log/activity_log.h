// The activity log: one line per outcome, appended to the LOGPATH file, with
// a header block when the file is new.
#ifndef TORNELLE_LOG_ACTIVITY_LOG_H_
#define TORNELLE_LOG_ACTIVITY_LOG_H_

#include <string>

#include "run/run.h"

namespace tornelle {

/// What one line says: its marker, its text, and whether the caller's name
/// and number follow the text.
struct LogLine {
  char LogMarker = ' ';
  std::string ResultTag;
  bool LogWithCaller = false;
};

/// Sets LogHeaderText from the version and the date and time now.
void ComposeLogHeader(Run& run);
/// Appends the line. A log that cannot be written drops the line with a
/// notice on the local screen.
void WriteLog(Run& run, const LogLine& line);

}  // namespace tornelle

#endif  // TORNELLE_LOG_ACTIVITY_LOG_H_
