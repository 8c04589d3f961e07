// The activity log: one line per outcome, appended to the LOGPATH file, with
// a header block when the file is new. Every line is whole or absent, also
// when several nodes share the log and the disk is full. The log only
// writes: a line it could not write is the caller's to tell the operator of.
#ifndef TORNELLE_LOG_ACTIVITY_LOG_H_
#define TORNELLE_LOG_ACTIVITY_LOG_H_

#include <string>

#include "platform/clock.h"
#include "platform/file_system.h"

namespace tornelle {

/// What one line says: its marker, its text, and whether the caller's name
/// and number follow the text.
struct LogLine {
  char LogMarker = ' ';
  std::string ResultTag;
  bool LogWithCaller = false;
};

/// Who a line with the caller names: the drop file's user name and the
/// number as the run holds it (" at " and the number follow when it is set).
struct LogCaller {
  std::string UserName;
  std::string DialString;
};

class ActivityLog {
 public:
  /// Writes to the file `path` names at the moment of each line (LOGPATH,
  /// which the configuration sets), in `files`, stamped by `clock`.
  ActivityLog(FileSystem& files, Clock& clock, const std::string& path)
      : files_(files), clock_(clock), path_(path) {}
  ActivityLog(const ActivityLog&) = delete;
  ActivityLog& operator=(const ActivityLog&) = delete;

  /// Sets LogHeaderText from the version and the date and time now.
  void ComposeLogHeader();
  /// The middle line of the header block a new log starts with; empty
  /// until composed.
  const std::string& LogHeaderText() const { return header_; }
  /// Ends the run at once with the open-failure ending (exit code 1) when
  /// the path names something other than a regular file (a FIFO, a
  /// directory, a device), before any outcome depends on it.
  void CheckLogFile() const;
  /// Appends the line, about `caller` where it names the caller. False, with
  /// the reason, when the log cannot be written (no LOGPATH, a full disk, a
  /// lock held too long by another node): the line is then dropped.
  bool WriteLog(const LogLine& line, const LogCaller& caller, std::string* error);

 private:
  std::string EntryLine(const LogLine& line, const LogCaller& caller) const;
  std::string HeaderBlock() const;

  FileSystem& files_;
  Clock& clock_;
  const std::string& path_;
  std::string header_;
};

/// What the operator is told of a line the log did not take.
std::string LogLineNotWritten(const std::string& error);

}  // namespace tornelle

#endif  // TORNELLE_LOG_ACTIVITY_LOG_H_
