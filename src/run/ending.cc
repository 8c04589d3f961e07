#include "run/ending.h"

#include "support/timing.h"

namespace tornelle {

void EndIfStopRequested(Run& run) {
  std::optional<StopRequest> stop = run.Platform.system.TakeStopRequest();
  if (!stop) {
    return;
  }
  if (stop->line_gone) {
    throw RunEnded(Ending::kCarrierLost);
  }
  throw RunEnded(Ending::kStopped, stop->name);
}

std::string OpenOrAbort(Run& run, const std::string& name, Ending missing) {
  FileSystem& files = run.Platform.files;
  const std::string resolved = files.Resolve(name);
  std::string contents, error;
  if (!name.empty() && FileExists(files, resolved) && files.ReadFile(resolved, &contents, &error)) {
    return contents;
  }
  // Before the configuration is read there is no log to write to.
  throw RunEnded(name == run.ConfigFileName ? Ending::kConfigMissing : missing, name);
}

}  // namespace tornelle
