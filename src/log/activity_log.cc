#include "log/activity_log.h"

#include "run/ending.h"
#include "support/date_text.h"
#include "support/timing.h"
#include "terminal/output.h"

namespace tornelle {
namespace {

// One outcome is always one line: control codes in names and numbers
// (which come from the caller and the drop file) become "?".
void MaskControlCodes(std::string& text) {
  for (char& c : text) {
    auto code = static_cast<unsigned char>(c);
    if (code < 32 || code == 127) {
      c = '?';
    }
  }
}

std::string HeaderBlock(const Run& run) {
  const std::string frame = std::string(5, ' ') + std::string(48, '%');
  return std::string(kCrLf) + frame + std::string(kCrLf) + std::string(5, ' ') + run.LogHeaderText +
         std::string(kCrLf) + frame + std::string(kCrLf) + std::string(kCrLf);
}

std::string EntryLine(Run& run, const LogLine& line) {
  LocalTime now = run.Platform.clock.Local();
  std::string body = MonthDay(now) + " " + HourMinute(now) + " *TN*" + line.ResultTag;
  if (line.LogWithCaller) {
    body += run.ExitInfo.UserName();
    if (!run.DialString.empty()) {
      body += " at " + run.DialString;
    }
  }
  MaskControlCodes(body);
  return std::string(1, line.LogMarker) + " " + body + std::string(kCrLf);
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
    ShowLocal(run, std::string(kCrLf) + "Log line not written: " + error + std::string(kCrLf));
  }
}

}  // namespace tornelle
