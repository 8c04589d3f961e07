// The drop-file reader and write-back fed any file: a file shorter than one
// record ends the run with exit code 1; any other is read, and writing a
// changed record back leaves the file's size and tail as they were.
#include "dropfile/exit_info_file.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_target.h"

using namespace tornelle;

FUZZ_TARGET(exit_info_file) {
  const std::string original(reinterpret_cast<const char*>(data), size);
  fuzz::FuzzRun f;
  f.fake.dir.Write("exitinfo.bbs", original);
  int code =
      EndingOf(f.run, [&] { f.run.ExitInfo = ReadExitInfo(f.run.Platform.files, f.run.Config); });
  if (size < ExitInfoRecord::kSize) {
    FUZZ_CHECK(code == kExitFileMissing);
    FUZZ_CHECK(f.fake.dir.Read("exitinfo.bbs") == original);
    return;
  }
  FUZZ_CHECK(code == -1);
  FUZZ_CHECK(f.run.ExitInfo.Image() == original.substr(0, ExitInfoRecord::kSize));
  f.run.ExitInfo.SetSecurityLevel(f.run.ExitInfo.SecurityLevel() ^ 0x5a5a);
  f.run.ExitInfo.SetDataPhone("555-1234");
  const std::string record = f.run.ExitInfo.Image();
  code = EndingOf(f.run, [&] {
    WriteExitInfo(f.run.Platform.files, f.run.Platform.system, f.run.Config, f.run.ExitInfo);
  });
  FUZZ_CHECK(code == -1);
  const std::string written = f.fake.dir.Read("exitinfo.bbs");
  FUZZ_CHECK(written.size() == original.size());
  FUZZ_CHECK(written.compare(0, ExitInfoRecord::kSize, record) == 0);
  FUZZ_CHECK(written.compare(ExitInfoRecord::kSize, std::string::npos, original,
                             ExitInfoRecord::kSize) == 0);
}
