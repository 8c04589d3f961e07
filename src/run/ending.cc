#include "run/ending.h"

namespace tornelle {
namespace {

// The configuration file's own ending writes no log: before it is read
// there is no log to write to. The operator learns why from the file
// system, a missing file too (the notice reads the same either way).
[[noreturn]] void EndForFile(std::string_view config_file, const std::string& name,
                             Ending missing, const std::string& why) {
  throw RunEnded(name == config_file ? Ending::kConfigMissing : missing, name, why);
}

}  // namespace

std::unique_ptr<InputFile> OpenInputOrAbort(FileSystem& files, std::string_view config_file,
                                            const std::string& name, Ending missing) {
  std::string error;
  std::unique_ptr<InputFile> file;
  if (!name.empty()) {
    file = files.OpenForReading(files.Resolve(name), &error);
  }
  if (!file) {
    EndForFile(config_file, name, missing, error);
  }
  return file;
}

void EndIfStopRequested(System& system) {
  std::optional<StopRequest> stop = system.TakeStopRequest();
  if (!stop) {
    return;
  }
  if (stop->line_gone) {
    throw RunEnded(Ending::kCarrierLost);
  }
  throw RunEnded(Ending::kStopped, stop->name);
}

std::string OpenOrAbort(FileSystem& files, std::string_view config_file, const std::string& name,
                        Ending missing) {
  std::unique_ptr<InputFile> file = OpenInputOrAbort(files, config_file, name, missing);
  std::string contents, error;
  uint64_t size = 0;
  if (file->Size(&size, &error) && size > kMaxWholeTextFile) {
    EndForFile(config_file, name, missing,
               name + " holds more than 1 MiB: far too much for a configuration file");
  }
  if (!file->ReadAll(kMaxWholeTextFile, &contents, &error)) {
    EndForFile(config_file, name, missing, error);
  }
  return contents;
}

}  // namespace tornelle
