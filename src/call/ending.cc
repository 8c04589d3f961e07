/*
 * Ends a run: the caller and the operator are told, the log gets its lines, the port is closed,
 * and a thrown RunEnded carries the exit code up to its catcher. What went wrong travels in the
 * Run itself, so AbortReason, which doubles as the name of the file to open, and AbortSubject must
 * be set before an abort begins.
 */
#include "run/ending.h"

#include "log/activity_log.h"
#include "port/fossil_port.h"
#include "support/timing.h"
#include "terminal/output.h"

namespace tornelle {

void AbortRun(Run& run) {
  SendModem(run, "\a");
  DrainOutput(run);
  SendBoth(run, std::string(kCrLf) + "Tornelle is aborting... Please notify the Sysop." +
                    std::string(kCrLf));
  DrainOutput(run);
  LogAbort(run);
}

void LogAbort(Run& run) {
  run.ResultTag = " - ABORTED       - " + run.AbortSubject;
  run.LogMarker = '!';
  WriteLog(run);
  run.ResultTag = " - ERR : " + run.AbortReason;
  WriteLog(run);
}

std::string OpenOrAbort(Run& run) {
  const std::string& name = run.AbortReason;
  FileSystem& files = run.Platform.files;
  std::string resolved = files.Resolve(name);
  std::string contents, error;
  if (!name.empty() && FileExists(files, resolved) && files.ReadFile(resolved, &contents, &error)) {
    return contents;
  }
  // Nothing is returned here because FailToOpen finishes in ExitWithCode, which throws.
  FailToOpen(run);
}

void FailToOpen(Run& run) {
  const std::string name = run.AbortReason;
  ShowLocal(
      run, std::string(kCrLf) + "Could not open " + name + " - aborting run." + std::string(kCrLf));
  // Before the configuration is read there is no log to write to.
  if (name != run.ConfigFileName) {
    AbortRun(run);
  }
  // Closed only now, since the abort notice still goes out through the port.
  ClosePort(run);
  ExitWithCode(run, kExitFileMissing);
}

[[noreturn]] static void EndRun(Run& run, int code) {
  run.DuplicateFile.reset();
  run.Platform.display.PresentNow(run.Screen);
  throw RunEnded(code);
}

void ExitWithCode(Run& run, int code) {
  if (run.Config.Direct()) {
    run.Screen.ClearTextArea();
  }
  EndRun(run, code);
}

void EndValidated(Run& run) { EndRun(run, kExitValidated); }

}  // namespace tornelle
