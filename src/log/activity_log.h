// The activity log: one line per outcome, appended to the LOGPATH file, with
// a header block when the file is new.
#ifndef TORNELLE_LOG_ACTIVITY_LOG_H_
#define TORNELLE_LOG_ACTIVITY_LOG_H_

#include "run/run.h"

namespace tornelle {

/// Sets LogHeaderText from the version and the date and time now.
void ComposeLogHeader(Run& run);
/// Appends the line for LogMarker, ResultTag and LogWithCaller, then resets
/// the marker and the switch. A log that cannot be written drops the line
/// with a notice on the local screen.
void WriteLog(Run& run);

}  // namespace tornelle

#endif  // TORNELLE_LOG_ACTIVITY_LOG_H_
