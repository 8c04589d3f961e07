/*
 * Composes log entries and appends them to the file at path_, creating it with a framed header
 * when it is missing. ComposeLogHeader has to run before the WriteLog that creates the file, since
 * that write takes header_ as it stands. WriteLog reports trouble through its error text, while
 * CheckLogFile throws and so ends the run.
 */
#include "log/activity_log.h"

#include "log/log_entry.h"
#include "run/door_texts.h"
#include "run/ending.h"
#include "support/date_text.h"
#include "support/timing.h"

namespace tornelle {

// With version 1.15R the header text is 48 characters long, just as wide as the frame.
std::string ActivityLog::HeaderBlock() const {
  const std::string frame = std::string(5, ' ') + std::string(48, '%');
  return std::string(kCrLf) + frame + std::string(kCrLf) + std::string(5, ' ') + header_ +
         std::string(kCrLf) + frame + std::string(kCrLf) + std::string(kCrLf);
}

std::string ActivityLog::EntryLine(const LogLine& line, const LogCaller& caller) const {
  std::string text = line.ResultTag;
  if (line.LogWithCaller) {
    text += caller.UserName;
    if (!caller.DialString.empty()) {
      text += " at " + caller.DialString;
    }
  }
  return ComposeLogEntry(line.LogMarker, clock_.Local(), text);
}

void ActivityLog::ComposeLogHeader() {
  LocalTime now = clock_.Local();
  header_ = "%%% Tornelle " + std::string(kVersionText) + " Log File % " + MonthDay(now) + " % " +
            HourMinute(now) + " %%%";
}

void ActivityLog::CheckLogFile() const {
  const std::string name = files_.Resolve(path_);
  const FileKind kind = files_.KindOf(name);
  // A missing file passes, since WriteLog creates it.
  if (!name.empty() && kind != FileKind::kMissing && kind != FileKind::kRegular) {
    throw RunEnded(Ending::kFileMissing, path_, path_ + " is not a regular file");
  }
}

// The node that creates the file writes the header with the line in the
// same write, so no other node's line can come between them.
bool ActivityLog::WriteLog(const LogLine& line, const LogCaller& caller, std::string* error) {
  const std::string entry = EntryLine(line, caller);
  const std::string name = files_.Resolve(path_);
  if (name.empty()) {
    *error = "no LOGPATH is set";
    return false;
  }
  if (!FileExists(files_, name)) {
    bool existed = false;
    if (files_.CreateWith(name, HeaderBlock() + entry, &existed, error)) {
      return true;
    }
    // If the file existed after all, another node created it since the check above, and the entry
    // is appended without a second header.
    if (!existed) {
      return false;
    }
  }
  return files_.Append(name, entry, error);
}

std::string LogLineNotWritten(const std::string& error) {
  return std::string(kCrLf) + "Log line not written: " + error + std::string(kCrLf);
}

}  // namespace tornelle
