// The duplicate-number scan fed any file: it refuses the caller exactly
// when a record's number field holds the number, and the append that
// follows an accepted caller keeps every byte already in the file and puts
// the new record on the next 60-byte boundary.
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_target.h"
#include "phone/duplicate_file.h"

using namespace tornelle;

FUZZ_TARGET(duplicate_file) {
  fuzz::InputReader in(data, size);
  const std::string number = in.Take(in.Byte() % 20);
  const std::string file = in.Rest();
  const std::string field = DuplicatePhoneField(number);
  FUZZ_CHECK(field.size() == kDuplicatePhoneSize);
  const bool held = RecordsHoldPhone(file, field);

  fuzz::FuzzRun f;
  f.fake.dir.Write("dupes.dat", file);
  f.run.Config.USERDIR = "dupes.dat";
  f.run.Config.UserDirGiven = true;
  f.run.SelectedNumber = number;
  int code = EndingOf(f.run, [&] { CheckDuplicateNumber(f.run); });
  FUZZ_CHECK(code == (held ? kExitPhoneDupe : -1));
  if (held) {
    FUZZ_CHECK(f.fake.dir.Read("dupes.dat") == file);
    return;
  }
  PrepareDuplicateRecord(f.run);
  AppendDuplicateRecord(f.run);
  const std::string after = f.fake.dir.Read("dupes.dat");
  const uint64_t offset = NextRecordOffset(file.size());
  FUZZ_CHECK(offset % kDuplicateRecordSize == 0 && offset >= file.size() &&
             offset < file.size() + kDuplicateRecordSize);
  FUZZ_CHECK(after.size() == offset + kDuplicateRecordSize);
  FUZZ_CHECK(after.compare(0, file.size(), file) == 0);
  FUZZ_CHECK(after.compare(offset, kDuplicateRecordSize, f.run.DuplicateRecord.Bytes) == 0);
  FUZZ_CHECK(RecordsHoldPhone(after, field));
}
