// The configuration reader fed any file: it reads it or ends the run with
// a planned exit code, and what it keeps stays within its limits.
#include "config/config_reader.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_target.h"

using namespace tornelle;

FUZZ_TARGET(config_reader) {
  fuzz::FuzzRun f;
  f.fake.dir.Write("tn.cfg", std::string_view(reinterpret_cast<const char*>(data), size));
  // A drop file for the flag lines, which load it anew.
  f.fake.dir.Write("exitinfo.bbs", std::string(ExitInfoRecord::kSize, '\0'));
  int code = EndingOf(f.run, [&] { ReadConfig(f.run); });
  FUZZ_CHECK(code == -1 || code == kExitFileMissing || code == kExitNoSysopName);
  if (code == -1) FUZZ_CHECK(!f.run.Config.SYSOPNAME.empty());
  FUZZ_CHECK(f.run.Config.AreaCodes.size() <= static_cast<size_t>(kMaxAreaCodes));
  FUZZ_CHECK(f.run.Config.QuickPhones.size() <= static_cast<size_t>(kMaxQuickPhones));
}
