#include "run/ending.h"

#include "support/timing.h"

namespace tornelle {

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
