#include "phone/duplicate_file.h"

#include <algorithm>
#include <chrono>

#include "phone/phone_number.h"
#include "run/ending.h"
#include "support/timing.h"

namespace tornelle {
namespace {

// The scan reads whole records, about 64 KiB at a time: a block that stays
// in the processor's cache is looked at as fast as it is read.
constexpr size_t kScanBlock = kDuplicateRecordSize * 1092;

// Another node holds the file locked for the moment of its own scan or
// append. Longer than this, something is wrong with it: the caller is not
// kept waiting.
constexpr auto kLockPatience = std::chrono::seconds(5);
constexpr auto kLockRetry = std::chrono::milliseconds(100);

using TryLock = LockAttempt (RecordFile::*)(std::string* error);

// Takes the lock, waiting while another node holds it, a few seconds at
// most, looking at the caller's carrier and for an order to stop between
// tries (either ends the run). False with the reason when the lock cannot
// be had.
bool TakeLock(const LockWait& wait, RecordFile& file, TryLock try_lock, std::string* error) {
  Clock& clock = wait.clock;
  const MonoTime deadline = clock.Now() + kLockPatience;
  for (;;) {
    const LockAttempt attempt = (file.*try_lock)(error);
    if (attempt != LockAttempt::kHeldElsewhere) {
      return attempt == LockAttempt::kTaken;
    }
    EndIfStopRequested(wait.system);
    wait.line.CheckCarrier();
    if (clock.Now() >= deadline) {
      *error =
          "locked by another program for " + std::to_string(kLockPatience.count()) + " seconds";
      return false;
    }
    clock.SleepUntil(std::min(deadline, clock.Now() + MonoTime(kLockRetry)));
  }
}

// Reads every record of the locked file, a block at a time, for the
// screened `number`.
bool FileHoldsNumber(RecordFile& file, const std::string& number, const std::string& own_area_code,
                     bool* found, std::string* error) {
  *found = false;
  uint64_t size = 0;
  if (!file.Size(&size, error)) {
    return false;
  }
  std::string block;
  for (uint64_t offset = 0; offset < size; offset += kScanBlock) {
    if (!file.ReadAt(offset, kScanBlock, &block, error)) {
      return false;
    }
    if (block.empty()) {
      break;  // the file shrank under us
    }
    if (RecordsHoldNumber(block, number, own_area_code)) {
      *found = true;
      return true;
    }
  }
  return true;
}

}  // namespace

bool AppendRecord(RecordFile& file, std::string_view record, uint64_t size, std::string* error) {
  return file.WriteAt(NextRecordOffset(size), record, error);
}

DuplicateFile CheckDuplicateNumber(FileSystem& files, const DoorConfig& config,
                                   const std::string& selected, const LockWait& wait) {
  if (!config.UserDirGiven) {
    return DuplicateFile();
  }
  std::string error;
  std::unique_ptr<RecordFile> opened = files.OpenRecordFile(files.Resolve(config.USERDIR), &error);
  if (!opened) {
    throw RunEnded(Ending::kFileMissing, config.USERDIR, error);
  }
  // A file that did not exist a moment ago is scanned too: another node may
  // have created it and added its caller in between.
  if (!wait.line.RemoteCaller()) {
    return DuplicateFile(std::move(opened));
  }
  RecordFile& file = *opened;
  if (!TakeLock(wait, file, &RecordFile::TryLockShared, &error)) {
    throw RunEnded(Ending::kFileMissing, config.USERDIR, error);
  }
  bool found = false;
  const bool read =
      FileHoldsNumber(file, ScreenedNumber(selected, config), OwnAreaCode(config), &found, &error);
  file.Unlock();
  // A file that opens but cannot be read is no proof the number is new.
  if (!read) {
    throw RunEnded(Ending::kFileMissing, config.USERDIR, error);
  }
  if (found) {
    throw RunEnded(Ending::kPhoneDupe, selected);
  }
  return DuplicateFile(std::move(opened));
}

DuplicateNumberRecord PrepareDuplicateRecord(const std::string& number,
                                             const ExitInfoRecord& caller, const LocalTime& today) {
  return {MakeDuplicateRecord(number, caller, today)};
}

void NumberClaim::Release() {
  if (recorded_ && file_.file_) {
    file_.file_->Unlock();
  }
  recorded_ = false;
  file_.Close();
}

bool NumberClaim::Withdraw(std::string* error) {
  const bool cut = !recorded_ || !file_.file_ || file_.file_->Truncate(size_before_, error);
  Release();
  return cut;
}

NumberClaim DuplicateFile::ClaimNumber(FileSystem& files, const DoorConfig& config,
                                       const std::string& selected,
                                       const DuplicateNumberRecord& record, const LockWait& wait) {
  if (!config.UserDirGiven || !wait.line.RemoteCaller()) {
    Close();
    return NumberClaim(*this, false, 0);
  }
  std::string error;
  if (!file_) {
    file_ = files.OpenRecordFile(files.Resolve(config.USERDIR), &error);
  }
  if (!file_) {
    throw RunEnded(Ending::kValidationFileMissing, config.USERDIR, error);
  }
  RecordFile& file = *file_;
  if (!TakeLock(wait, file, &RecordFile::TryLockExclusive, &error)) {
    throw RunEnded(Ending::kValidationFileMissing, config.USERDIR, error);
  }
  // Another node may have validated the same number since the screening.
  bool found = false;
  uint64_t size = 0;
  if (!FileHoldsNumber(file, ScreenedNumber(selected, config), OwnAreaCode(config), &found,
                       &error) ||
      found || !file.Size(&size, &error)) {
    file.Unlock();
    Close();
    if (found) {
      throw RunEnded(Ending::kPhoneDupe, selected);
    }
    throw RunEnded(Ending::kValidationFileMissing, config.USERDIR, error);
  }
  if (!AppendRecord(file, record.Bytes, size, &error)) {
    // No room for it: a validation the file does not remember would let
    // the number validate the next account too.
    file.Unlock();
    Close();
    throw RunEnded(Ending::kValidationFileMissing, config.USERDIR, error);
  }
  return NumberClaim(*this, true, size);
}

}  // namespace tornelle
