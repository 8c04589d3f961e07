#include "dropfile/exit_info_file.h"

#include "run/ending.h"

namespace tornelle {
namespace {

// The drop file's current contents, at least one record long; the
// open-failure ending otherwise. The file is never padded or grown: a short
// one is refused rather than mistaken for a record.
std::string LoadDropFile(Run& run, Ending missing) {
  const std::string& name = run.Config.EXITINFOPATH;
  std::string contents = OpenOrAbort(run, name, missing);
  if (contents.size() < ExitInfoRecord::kSize) {
    throw RunEnded(missing, name);
  }
  return contents;
}

}  // namespace

void ReadExitInfo(Run& run) { run.ExitInfo.Load(LoadDropFile(run, Ending::kFileMissing)); }

void WriteExitInfo(Run& run) {
  // Read again just before writing, so the tail written back is the tail
  // the file holds now.
  std::string contents = LoadDropFile(run, Ending::kValidationFileMissing);
  contents.replace(0, ExitInfoRecord::kSize, run.ExitInfo.Image());
  FileSystem& files = run.Platform.files;
  std::string error;
  const std::string& name = run.Config.EXITINFOPATH;
  if (!files.ReplaceAtomically(files.Resolve(name), contents, &error)) {
    throw RunEnded(Ending::kValidationFileMissing, name);
  }
  // The write-back has no waits: a stop asked for meanwhile is acted on now.
  EndIfStopRequested(run);
}

}  // namespace tornelle
