#include "phone/duplicate_file.h"

#include <cstring>

#include "run/ending.h"
#include "support/date_text.h"
#include "support/timing.h"
#include "terminal/output.h"

namespace tornelle {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
// The scan reads about a megabyte at a time, always whole records.
constexpr size_t kScanBlock = kDuplicateRecordSize * 16384;

constexpr size_t kNameLength = 12;  // offsets inside the record
constexpr size_t kNameText = 13;
constexpr size_t kNameTextSize = 35;
constexpr size_t kDate = 48;
constexpr size_t kUserRecordNumber = 56;
constexpr size_t kLastWord = 58;

std::string DuplicateFileName(Run& run) { return run.Platform.files.Resolve(run.Config.USERDIR); }

[[noreturn]] void FailToOpenDuplicateFile(Run& run, const std::string& error) {
  throw RunEnded(Ending::kFileMissing, run.Config.USERDIR, error);
}

// Reads every record under a shared lock, so that a node appending at the
// same moment is either wholly seen or not at all.
bool FileHoldsPhone(RecordFile& file, std::string_view phone_field, bool* found,
                    std::string* error) {
  *found = false;
  if (!file.LockShared(error)) {
    return false;
  }
  uint64_t size = 0;
  bool ok = file.Size(&size, error);
  std::string block;
  for (uint64_t offset = 0; ok && !*found && offset < size; offset += kScanBlock) {
    ok = file.ReadAt(offset, kScanBlock, &block, error);
    if (ok && block.empty()) {
      break;  // the file shrank under us
    }
    *found = ok && RecordsHoldPhone(block, phone_field);
  }
  file.Unlock();
  return ok;
}

// Finding the end and writing there happen under one exclusive lock, so two
// nodes never pick the same record number.
bool WriteRecordAtEnd(RecordFile& file, std::string_view record, std::string* error) {
  if (!file.LockExclusive(error)) {
    return false;
  }
  uint64_t size = 0;
  bool ok = file.Size(&size, error) && file.WriteAt(NextRecordOffset(size), record, error);
  file.Unlock();
  return ok;
}

std::string DateField(const LocalTime& now) { return MonthDayShortYear(now); }

}  // namespace

std::string DuplicatePhoneField(std::string_view number) {
  std::string field(number.substr(0, kDuplicatePhoneSize));
  field.resize(kDuplicatePhoneSize, ' ');
  return field;
}

bool RecordsHoldPhone(std::string_view records, std::string_view phone_field) {
  for (size_t offset = 0; offset + kDuplicatePhoneSize <= records.size();
       offset += kDuplicateRecordSize) {
    if (std::memcmp(records.data() + offset, phone_field.data(), kDuplicatePhoneSize) == 0) {
      return true;
    }
  }
  return false;
}

uint64_t NextRecordOffset(uint64_t size) {
  return (size + kDuplicateRecordSize - 1) / kDuplicateRecordSize * kDuplicateRecordSize;
}

void CheckDuplicateNumber(Run& run) {
  if (!run.Config.UserDirGiven) {
    return;
  }
  FileSystem& files = run.Platform.files;
  const std::string name = DuplicateFileName(run);
  run.DuplicateFileExisted = FileExists(files, name);
  std::string error;
  run.DuplicateFile = files.OpenRecordFile(name, &error);
  if (!run.DuplicateFile) {
    FailToOpenDuplicateFile(run, error);
  }
  // A file that did not exist a moment ago is scanned too: another node may
  // have created it and added its caller in between.
  if (run.LocalMode()) {
    return;
  }
  bool found = false;
  // A file that opens but cannot be read is no proof the number is new.
  if (!FileHoldsPhone(*run.DuplicateFile, DuplicatePhoneField(run.SelectedNumber), &found,
                      &error)) {
    FailToOpenDuplicateFile(run, error);
  }
  if (found) {
    throw RunEnded(Ending::kPhoneDupe, run.SelectedNumber);
  }
}

void PrepareDuplicateRecord(Run& run) {
  const auto& drop = run.ExitInfo.bytes();
  std::string& record = run.DuplicateRecord.Bytes;
  record.assign(kDuplicateRecordSize, '\0');
  record[kNameLength] = static_cast<char>(drop[ExitInfoRecord::kUserName]);
  for (size_t i = 0; i < kNameTextSize; ++i) {
    record[kNameText + i] = static_cast<char>(drop[ExitInfoRecord::kUserName + 1 + i]);
  }
  record.replace(kDate, 8, DateField(run.Platform.clock.Local()));
  record[kUserRecordNumber] = static_cast<char>(drop[ExitInfoRecord::kUserRecordNumber]);
  record[kUserRecordNumber + 1] = static_cast<char>(drop[ExitInfoRecord::kUserRecordNumber + 1]);
  record.replace(0, kDuplicatePhoneSize, DuplicatePhoneField(run.SelectedNumber));
  record[kLastWord] = record[kLastWord + 1] = '\0';
}

void AppendDuplicateRecord(Run& run) {
  if (!run.Config.UserDirGiven) {
    return;
  }
  if (run.LocalMode()) {
    run.DuplicateFile.reset();
    return;
  }
  const std::string name = DuplicateFileName(run);
  std::string error;
  if (!run.DuplicateFile) {
    run.DuplicateFile = run.Platform.files.OpenRecordFile(name, &error);
  }
  if (!run.DuplicateFile ||
      !WriteRecordAtEnd(*run.DuplicateFile, run.DuplicateRecord.Bytes, &error)) {
    ShowLocal(run, std::string(kLineEnd) + "Could not record the number in " + name + ": " + error +
                       std::string(kLineEnd));
  }
  run.DuplicateFile.reset();
}

}  // namespace tornelle
