#include "phone/duplicate_file.h"

#include <algorithm>
#include <chrono>

#include "phone/phone_number.h"
#include "port/line.h"
#include "run/ending.h"
#include "support/timing.h"
#include "terminal/dialogue.h"

namespace tornelle {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
// The scan reads whole records, about 64 KiB at a time: a block that stays
// in the processor's cache is looked at as fast as it is read.
constexpr size_t kScanBlock = kDuplicateRecordSize * 1092;

// Another node holds the file locked for the moment of its own scan or
// append. Longer than this, something is wrong with it: the caller is not
// kept waiting.
constexpr auto kLockPatience = std::chrono::seconds(5);
constexpr auto kLockRetry = std::chrono::milliseconds(100);

using TryLock = LockAttempt (RecordFile::*)(std::string* error);

std::string DuplicateFileName(Run& run) { return run.Platform.files.Resolve(run.Config.USERDIR); }

// Takes the lock, waiting while another node holds it, a few seconds at
// most, looking at the caller's carrier and for an order to stop between
// tries (either ends the run). False with the reason when the lock cannot
// be had.
bool TakeLock(Run& run, RecordFile& file, TryLock try_lock, std::string* error) {
  Clock& clock = run.Platform.clock;
  const MonoTime deadline = clock.Now() + kLockPatience;
  for (;;) {
    const LockAttempt attempt = (file.*try_lock)(error);
    if (attempt != LockAttempt::kHeldElsewhere) {
      return attempt == LockAttempt::kTaken;
    }
    EndIfStopRequested(run.Platform.system);
    run.line.CheckCarrier();
    if (clock.Now() >= deadline) {
      *error =
          "locked by another program for " + std::to_string(kLockPatience.count()) + " seconds";
      return false;
    }
    clock.SleepUntil(std::min(deadline, clock.Now() + MonoTime(kLockRetry)));
  }
}

// Reads every record of the locked file, a block at a time, for the run's
// screened number.
bool FileHoldsNumber(Run& run, RecordFile& file, bool* found, std::string* error) {
  const std::string number = ScreenedNumber(run);
  const std::string own_area_code = OwnAreaCode(run.Config);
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
    throw RunEnded(Ending::kFileMissing, run.Config.USERDIR, error);
  }
  // A file that did not exist a moment ago is scanned too: another node may
  // have created it and added its caller in between.
  if (!run.line.RemoteCaller()) {
    return;
  }
  RecordFile& file = *run.DuplicateFile;
  if (!TakeLock(run, file, &RecordFile::TryLockShared, &error)) {
    throw RunEnded(Ending::kFileMissing, run.Config.USERDIR, error);
  }
  bool found = false;
  const bool read = FileHoldsNumber(run, file, &found, &error);
  file.Unlock();
  // A file that opens but cannot be read is no proof the number is new.
  if (!read) {
    throw RunEnded(Ending::kFileMissing, run.Config.USERDIR, error);
  }
  if (found) {
    throw RunEnded(Ending::kPhoneDupe, run.SelectedNumber);
  }
}

void PrepareDuplicateRecord(Run& run) {
  run.DuplicateRecord.Bytes =
      MakeDuplicateRecord(ScreenedNumber(run), run.ExitInfo, run.Platform.clock.Local());
}

void NumberClaim::Release() {
  if (recorded_ && run_.DuplicateFile) {
    run_.DuplicateFile->Unlock();
  }
  recorded_ = false;
  run_.DuplicateFile.reset();
}

void NumberClaim::Withdraw() {
  std::string error;
  if (recorded_ && run_.DuplicateFile && !run_.DuplicateFile->Truncate(size_before_, &error)) {
    run_.dialogue.ShowLocal(std::string(kLineEnd) +
                            "The number's record could not be taken back: " + error +
                            std::string(kLineEnd));
  }
  Release();
}

NumberClaim ClaimNumber(Run& run) {
  if (!run.Config.UserDirGiven || !run.line.RemoteCaller()) {
    run.DuplicateFile.reset();
    return NumberClaim(run, false, 0);
  }
  std::string error;
  if (!run.DuplicateFile) {
    run.DuplicateFile = run.Platform.files.OpenRecordFile(DuplicateFileName(run), &error);
  }
  if (!run.DuplicateFile) {
    throw RunEnded(Ending::kValidationFileMissing, run.Config.USERDIR, error);
  }
  RecordFile& file = *run.DuplicateFile;
  if (!TakeLock(run, file, &RecordFile::TryLockExclusive, &error)) {
    throw RunEnded(Ending::kValidationFileMissing, run.Config.USERDIR, error);
  }
  // Another node may have validated the same number since the screening.
  bool found = false;
  uint64_t size = 0;
  if (!FileHoldsNumber(run, file, &found, &error) || found || !file.Size(&size, &error)) {
    file.Unlock();
    run.DuplicateFile.reset();
    if (found) {
      throw RunEnded(Ending::kPhoneDupe, run.SelectedNumber);
    }
    throw RunEnded(Ending::kValidationFileMissing, run.Config.USERDIR, error);
  }
  if (!AppendRecord(file, run.DuplicateRecord.Bytes, size, &error)) {
    // No room for it: a validation the file does not remember would let
    // the number validate the next account too.
    file.Unlock();
    run.DuplicateFile.reset();
    throw RunEnded(Ending::kValidationFileMissing, run.Config.USERDIR, error);
  }
  return NumberClaim(run, true, size);
}

}  // namespace tornelle
