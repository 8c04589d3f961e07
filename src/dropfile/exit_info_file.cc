#include "dropfile/exit_info_file.h"

#include "run/ending.h"

namespace tornelle {
namespace {

// The drop file's current contents, at least one record long; the
// open-failure ending otherwise. The file is never padded or grown: a short
// one is refused rather than mistaken for a record.
std::string LoadDropFile(Run& run) {
  run.AbortReason = run.Config.EXITINFOPATH;
  std::string contents = OpenOrAbort(run);
  if (contents.size() < ExitInfoRecord::kSize) {
    FailToOpen(run);
  }
  return contents;
}

}  // namespace

void ReadExitInfo(Run& run) { run.ExitInfo.Load(LoadDropFile(run)); }

void WriteExitInfo(Run& run) {
  // Read again just before writing, so the tail written back is the tail
  // the file holds now.
  std::string contents = LoadDropFile(run);
  contents.replace(0, ExitInfoRecord::kSize, run.ExitInfo.Image());
  FileSystem& files = run.Platform.files;
  std::string error;
  if (!files.ReplaceAtomically(files.Resolve(run.AbortReason), contents, &error)) {
    FailToOpen(run);
  }
}

}  // namespace tornelle
