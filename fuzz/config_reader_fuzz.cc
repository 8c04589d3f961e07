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
  ConfigReading read = ReadConfig(f.platform.files, "tn.cfg", f.run.ExitInfo);
  const DoorConfig& config = read.config;
  // A reading that stops short ends the run as the driver ends it.
  const int code = read.ending ? EndingOf(f.run, [&] {
    f.run.Config = config;
    throw *read.ending;
  })
                               : -1;
  FUZZ_CHECK(code == -1 || code == kExitFileMissing || code == kExitNoSysopName);
  if (code == -1) FUZZ_CHECK(!config.SYSOPNAME.empty());
  FUZZ_CHECK(config.AreaCodes.size() <= static_cast<size_t>(kMaxAreaCodes));
  FUZZ_CHECK(config.QuickPhones.size() <= static_cast<size_t>(kMaxQuickPhones));
}
