// A stand-in for the drop-file reader, so that the configuration tests can
// run their flag lines in a tree that does not hold the reader yet. It is a
// weak definition: wherever the real ReadExitInfo is linked in, that one is
// used, and this file can go.
#include <string>

#include "call/ending.h"
#include "dropfile/exit_info_file.h"

namespace tornelle {

__attribute__((weak)) void ReadExitInfo(Run& run) {
  run.AbortReason = run.config.EXITINFOPATH;
  std::string data = OpenOrAbort(run);
  data.resize(ExitInfoRecord::kSize, '\0');
  run.exit_info.Load(data);
}

}  // namespace tornelle
