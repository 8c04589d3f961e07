// The activity log: one line per outcome, appended to the LOGPATH file, with
// a header block when the file is new. Every line is whole or absent, also
// when several nodes share the log and the disk is full.
#ifndef TORNELLE_LOG_ACTIVITY_LOG_H_
#define TORNELLE_LOG_ACTIVITY_LOG_H_

#include <string>

#include "session/run.h"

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
/// Appends the line. A log that cannot be written (a full disk, a lock held
/// too long by another node) drops the line with a notice on the local
/// screen.
void WriteLog(Run& run, const LogLine& line);
/// Ends the run at once with the open-failure ending (exit code 1) when
/// LOGPATH names something other than a regular file (a FIFO, a directory,
/// a device), before any outcome depends on it.
void CheckLogFile(Run& run);

}  // namespace tornelle

#endif  // TORNELLE_LOG_ACTIVITY_LOG_H_
