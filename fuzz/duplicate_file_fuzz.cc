// The duplicate-number scan fed any file: it refuses the caller exactly
// when a record's number field holds the number (the same digits, or the
// field's digits beginning the number's when the field is number text to
// its last byte), and the claim that follows an accepted caller keeps every
// byte already in the file and puts the new record on the next 60-byte
// boundary, where it refuses the same number again.
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_target.h"
#include "phone/duplicate_file.h"
#include "phone/phone_digits.h"

using namespace tornelle;

namespace {

bool PlainReading(std::string_view file, std::string_view number) {
  const std::string digits = DigitsOf(number);
  for (size_t at = 0; at + kDuplicatePhoneSize <= file.size(); at += kDuplicateRecordSize) {
    std::string_view field = file.substr(at, kDuplicatePhoneSize);
    const std::string held = DigitsOf(field);
    const char last = field.back();
    const bool cut = IsDigit(last) || last == '-' || last == '(' || last == ')';
    if (held == digits || (cut && !held.empty() && digits.starts_with(held))) return true;
  }
  return false;
}

}  // namespace

FUZZ_TARGET(duplicate_file) {
  fuzz::InputReader in(data, size);
  const std::string number = in.Take(in.Byte() % 20);
  const std::string file = in.Rest();
  const std::string field = DuplicatePhoneField(number);
  FUZZ_CHECK(field.size() == kDuplicatePhoneSize);
  const bool held = RecordsHoldNumber(file, DigitsOf(number));
  FUZZ_CHECK(held == PlainReading(file, number));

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
  FUZZ_CHECK(EndingOf(f.run, [&] { ClaimNumber(f.run).Release(); }) == -1);
  const std::string after = f.fake.dir.Read("dupes.dat");
  const uint64_t offset = NextRecordOffset(file.size());
  FUZZ_CHECK(offset % kDuplicateRecordSize == 0 && offset >= file.size() &&
             offset < file.size() + kDuplicateRecordSize);
  FUZZ_CHECK(after.size() == offset + kDuplicateRecordSize);
  FUZZ_CHECK(after.compare(0, file.size(), file) == 0);
  FUZZ_CHECK(after.compare(offset, kDuplicateRecordSize, f.run.DuplicateRecord.Bytes) == 0);
  FUZZ_CHECK(RecordsHoldNumber(after, DigitsOf(number)));
}
