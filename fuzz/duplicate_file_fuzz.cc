// The duplicate-number scan fed any file, on a board with or without an
// area code of its own: it refuses the caller exactly when a record's
// number field holds the number (its digits, a leading 1 dropped and seven
// of them read in the board's own area code, are the number; or begin it
// when the field is number text to its last byte), and the claim that
// follows an accepted caller keeps every byte already in the file and puts
// the new record on the next 60-byte boundary, where it refuses the same
// phone number again.
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_target.h"
#include "phone/duplicate_file.h"
#include "phone/phone_digits.h"
#include "phone/phone_number.h"
#include "phone/phone_rules.h"

using namespace tornelle;

namespace {

bool PlainReading(std::string_view file, std::string_view number, const std::string& own) {
  for (size_t at = 0; at + kDuplicatePhoneSize <= file.size(); at += kDuplicateRecordSize) {
    std::string_view field = file.substr(at, kDuplicatePhoneSize);
    std::string held = DigitsOf(field);
    if (held.starts_with('1')) held.erase(0, 1);
    if (held.empty()) continue;
    const char last = field.back();
    const bool cut = IsDigit(last) || last == '-' || last == '(' || last == ')';
    std::vector<std::string> readings = {held};
    if (!own.empty() && (held.size() == 7 || (cut && held.size() < 7))) {
      readings.push_back(own + held);
    }
    for (const std::string& reading : readings) {
      if (cut ? number.starts_with(reading) : number == reading) return true;
    }
  }
  return false;
}

}  // namespace

FUZZ_TARGET(duplicate_file) {
  fuzz::InputReader in(data, size);
  const uint8_t shape = in.Byte();
  const std::string number = in.Take(shape % 20);
  const std::string own = shape & 32 ? "217" : "";
  const std::string file = in.Rest();
  const std::string screened = NormalisedNumber(number, own);
  const std::string field = DuplicatePhoneField(screened);
  FUZZ_CHECK(field.size() == kDuplicatePhoneSize);
  const bool held = RecordsHoldNumber(file, screened, own);
  FUZZ_CHECK(held == PlainReading(file, screened, own));

  fuzz::FuzzRun f;
  f.fake.dir.Write("dupes.dat", file);
  f.run.Config.USERDIR = "dupes.dat";
  f.run.Config.UserDirGiven = true;
  if (!own.empty()) f.run.Config.AreaCodes = {own};
  f.run.Call.SelectedNumber = number;
  int code = EndingOf(f.run, [&] {
    f.run.duplicates =
        CheckDuplicateNumber(f.run.Platform.files, f.run.Config, f.run.Call.SelectedNumber,
                             {f.run.line, f.run.Platform.system, f.run.Platform.clock});
  });
  FUZZ_CHECK(code == (held ? kExitPhoneDupe : -1));
  if (held) {
    FUZZ_CHECK(f.fake.dir.Read("dupes.dat") == file);
    return;
  }
  f.run.DuplicateRecord =
      PrepareDuplicateRecord(ScreenedNumber(f.run.Call.SelectedNumber, f.run.Config),
                             f.run.ExitInfo, f.run.Platform.clock.Local());
  FUZZ_CHECK(EndingOf(f.run, [&] {
               f.run.duplicates
                   .ClaimNumber(f.run.Platform.files, f.run.Config, f.run.Call.SelectedNumber,
                                f.run.DuplicateRecord,
                                {f.run.line, f.run.Platform.system, f.run.Platform.clock})
                   .Release();
             }) == -1);
  const std::string after = f.fake.dir.Read("dupes.dat");
  const uint64_t offset = NextRecordOffset(file.size());
  FUZZ_CHECK(offset % kDuplicateRecordSize == 0 && offset >= file.size() &&
             offset < file.size() + kDuplicateRecordSize);
  FUZZ_CHECK(after.size() == offset + kDuplicateRecordSize);
  FUZZ_CHECK(after.compare(0, file.size(), file) == 0);
  FUZZ_CHECK(after.compare(offset, kDuplicateRecordSize, f.run.DuplicateRecord.Bytes) == 0);
  // A number the screening lets through is refused by its own record.
  if (!IsNeverDialled(number)) {
    FUZZ_CHECK(RecordsHoldNumber(after, screened, own));
  }
}
