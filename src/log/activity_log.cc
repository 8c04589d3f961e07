#include "log/activity_log.h"

#include "log/log_entry.h"
#include "run/ending.h"
#include "support/date_text.h"
#include "support/timing.h"
#include "terminal/dialogue.h"

namespace tornelle {
namespace {

std::string HeaderBlock(const Run& run) {
  const std::string frame = std::string(5, ' ') + std::string(48, '%');
  return std::string(kCrLf) + frame + std::string(kCrLf) + std::string(5, ' ') + run.LogHeaderText +
         std::string(kCrLf) + frame + std::string(kCrLf) + std::string(kCrLf);
}

std::string EntryLine(Run& run, const LogLine& line) {
  std::string text = line.ResultTag;
  if (line.LogWithCaller) {
    text += run.ExitInfo.UserName();
    if (!run.DialString.empty()) {
      text += " at " + run.DialString;
    }
  }
  return ComposeLogEntry(line.LogMarker, run.Platform.clock.Local(), text);
}

// Appends the line; the node that creates the file writes the header with
// it in the same write, so no other node's line can come between them.
bool AppendLine(Run& run, const std::string& line, std::string* error) {
  FileSystem& files = run.Platform.files;
  const std::string name = files.Resolve(run.Config.LOGPATH);
  if (name.empty()) {
    *error = "no LOGPATH is set";
    return false;
  }
  if (!FileExists(files, name)) {
    bool existed = false;
    if (files.CreateWith(name, HeaderBlock(run) + line, &existed, error)) {
      return true;
    }
    if (!existed) {
      return false;
    }
  }
  return files.Append(name, line, error);
}

}  // namespace

void ComposeLogHeader(Run& run) {
  LocalTime now = run.Platform.clock.Local();
  run.LogHeaderText = "%%% Tornelle " + std::string(kVersionText) + " Log File % " + MonthDay(now) +
                      " % " + HourMinute(now) + " %%%";
}

void CheckLogFile(Run& run) {
  FileSystem& files = run.Platform.files;
  const std::string name = files.Resolve(run.Config.LOGPATH);
  const FileKind kind = files.KindOf(name);
  if (!name.empty() && kind != FileKind::kMissing && kind != FileKind::kRegular) {
    throw RunEnded(Ending::kFileMissing, run.Config.LOGPATH,
                   run.Config.LOGPATH + " is not a regular file");
  }
}

void WriteLog(Run& run, const LogLine& line) {
  std::string error;
  if (!AppendLine(run, EntryLine(run, line), &error)) {
    run.dialogue.ShowLocal(std::string(kCrLf) + "Log line not written: " + error +
                           std::string(kCrLf));
  }
}

}  // namespace tornelle
