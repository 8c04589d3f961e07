/*
 * Injects failures in front of a wrapped file system. Fail stores a fault for an operation and a
 * name; each operation that can fail asks Take for a matching one first, and if there is one,
 * reports it without calling the target. Opened files are wrapped as well and ask the same fault
 * list on each call, so a fault set after a file was opened still takes effect. These wrappers
 * refer back to the file system that made them, which must therefore outlive them.
 */
#include "platform/testing/faulty_file_system.h"

#include <cstring>

namespace tornelle {
namespace {

bool NameMatches(const std::string& pattern, const std::string& name) {
  if (name == pattern) {
    return true;
  }
  // The pattern must be a whole tail of the path: "log" matches "dir/log", where the character
  // before the tail is at 7 - 3 - 1 = 3 and is a slash, but not "catalog". The strict size
  // comparison keeps that index from going below zero.
  return name.size() > pattern.size() &&
         name.compare(name.size() - pattern.size(), pattern.size(), pattern) == 0 &&
         name[name.size() - pattern.size() - 1] == '/';
}

// An input file whose reads can be made to fail.
class FaultyInputFile : public InputFile {
 public:
  // The name is kept as it was given to the open call, because faults are matched against it and
  // error texts start with it.
  FaultyInputFile(std::unique_ptr<InputFile> target, FaultyFileSystem& files, std::string name)
      : target_(std::move(target)), files_(files), name_(std::move(name)) {}

  // Has no fault of its own; kInputRead covers ReadAt only.
  bool Size(uint64_t* size, std::string* error) override { return target_->Size(size, error); }
  bool ReadAt(uint64_t offset, size_t length, std::string* data, std::string* error) override {
    if (const auto* fault = files_.Take(FileOp::kInputRead, name_)) {
      return FaultyFileSystem::Report(*fault, name_, error);
    }
    return target_->ReadAt(offset, length, data, error);
  }

 private:
  std::unique_ptr<InputFile> target_;
  FaultyFileSystem& files_;
  std::string name_;
};

// A record file whose reads, writes and locks can be made to fail.
class FaultyRecordFile : public RecordFile {
 public:
  FaultyRecordFile(std::unique_ptr<RecordFile> target, FaultyFileSystem& files, std::string name)
      : target_(std::move(target)), files_(files), name_(std::move(name)) {}

  LockAttempt TryLockShared(std::string* error) override {
    // Shared and exclusive attempts draw on the same fault, so one with times = 1 is used up by
    // whichever comes first. The target is not asked, so a refused attempt takes no lock.
    if (const auto* fault = files_.Take(FileOp::kRecordLock, name_)) {
      return Refused(*fault, error);
    }
    return target_->TryLockShared(error);
  }
  LockAttempt TryLockExclusive(std::string* error) override {
    if (const auto* fault = files_.Take(FileOp::kRecordLock, name_)) {
      return Refused(*fault, error);
    }
    return target_->TryLockExclusive(error);
  }
  void Unlock() override { target_->Unlock(); }
  bool Size(uint64_t* size, std::string* error) override {
    // Size has its own operation, so a test can let the size query fail while reads still work, or
    // the reverse.
    if (const auto* fault = files_.Take(FileOp::kRecordSize, name_)) {
      return FaultyFileSystem::Report(*fault, name_, error);
    }
    return target_->Size(size, error);
  }
  bool ReadAt(uint64_t offset, size_t length, std::string* data, std::string* error) override {
    if (const auto* fault = files_.Take(FileOp::kRecordRead, name_)) {
      return FaultyFileSystem::Report(*fault, name_, error);
    }
    return target_->ReadAt(offset, length, data, error);
  }
  bool WriteAt(uint64_t offset, std::string_view data, std::string* error) override {
    // The fault is checked before the target sees any data, so a failed write leaves the file as
    // it was.
    if (const auto* fault = files_.Take(FileOp::kRecordWrite, name_)) {
      return FaultyFileSystem::Report(*fault, name_, error);
    }
    return target_->WriteAt(offset, data, error);
  }
  bool Truncate(uint64_t size, std::string* error) override {
    return target_->Truncate(size, error);
  }
  bool Replace(std::string_view contents, std::string* error) override {
    return target_->Replace(contents, error);
  }

 private:
  // EAGAIN stands for another node holding the lock, anything else for a
  // lock that cannot be had.
  LockAttempt Refused(const FileFault& fault, std::string* error) const {
    // Report's false is dropped here because a lock attempt has to tell two kinds of failure
    // apart; the call is made for the error text and errno.
    FaultyFileSystem::Report(fault, name_, error);
    return fault.error_number == EAGAIN ? LockAttempt::kHeldElsewhere : LockAttempt::kFailed;
  }

  std::unique_ptr<RecordFile> target_;
  FaultyFileSystem& files_;
  std::string name_;
};

}  // namespace

// Entries are added at the end and searched from the front. A second fault for the same operation
// and name acts only once the first is used up, which never happens for one with times = -1.
void FaultyFileSystem::Fail(FileOp op, const std::string& name, Fault fault) {
  faults_.push_back({op, name, std::move(fault)});
}

int FaultyFileSystem::failures(FileOp op) const {
  // Uses find because operator[] would insert an entry and is not available in a const method.
  // Clear leaves these counts alone.
  auto it = failures_.find(op);
  return it == failures_.end() ? 0 : it->second;
}

const FaultyFileSystem::Fault* FaultyFileSystem::Take(FileOp op, const std::string& name) {
  for (Entry& entry : faults_) {
    // A fault whose count has reached 0 stays in the list but is passed over. With times = 2 the
    // count goes 2, 1, 0, and the third call reaches the target or a later matching entry.
    if (entry.op != op || entry.fault.times == 0 || !NameMatches(entry.name, name)) {
      continue;
    }
    // Negative counts are left as they are, so -1 keeps failing without end.
    if (entry.fault.times > 0) {
      --entry.fault.times;
    }
    ++failures_[op];
    // Points into the fault list, so it must be used before the next Fail or Clear, which can move
    // or remove the entry. The callers here use it at once.
    return &entry.fault;
  }
  return nullptr;
}

// Returns false so that operations with a bool result can report and fail in one statement.
// Without a reason of its own, the text is the name, a colon and the system's message for the
// error number.
bool FaultyFileSystem::Report(const Fault& fault, const std::string& name, std::string* error) {
  errno = fault.error_number;
  if (error != nullptr) {
    *error = !fault.reason.empty() ? fault.reason : name + ": " + std::strerror(fault.error_number);
  }
  return false;
}

bool FaultyFileSystem::CanRead(const std::string& name) {
  // There is no error text to fill here, so the fault only turns the answer to false; its error
  // number and reason are not used.
  if (Take(FileOp::kCanRead, name)) {
    return false;
  }
  return target().CanRead(name);
}

bool FaultyFileSystem::ReadFile(const std::string& name, std::string* contents,
                                std::string* error) {
  if (const Fault* fault = Take(FileOp::kReadFile, name)) {
    return Report(*fault, name, error);
  }
  return target().ReadFile(name, contents, error);
}

std::unique_ptr<InputFile> FaultyFileSystem::OpenForReading(const std::string& name,
                                                            std::string* error) {
  // Covers the opening alone. To let the file open and then fail while it is read, set the fault
  // on kInputRead, which the returned wrapper checks.
  if (const Fault* fault = Take(FileOp::kOpenForReading, name)) {
    Report(*fault, name, error);
    return nullptr;
  }
  std::unique_ptr<InputFile> file = target().OpenForReading(name, error);
  // A real failure of the target passes through with the error the target reported, and does not
  // count in failures.
  if (!file) {
    return nullptr;
  }
  return std::make_unique<FaultyInputFile>(std::move(file), *this, name);
}

bool FaultyFileSystem::Append(const std::string& name, std::string_view data, std::string* error) {
  if (const Fault* fault = Take(FileOp::kAppend, name)) {
    return Report(*fault, name, error);
  }
  return target().Append(name, data, error);
}

// On an injected fault, existed becomes true only for EEXIST, so a test can play both a name that
// is already taken and a creation that fails for another reason, such as ENOSPC.
bool FaultyFileSystem::CreateWith(const std::string& name, std::string_view data, bool* existed,
                                  std::string* error) {
  // A failed creation leaves nothing behind, as the real one does.
  if (const Fault* fault = Take(FileOp::kCreateWith, name)) {
    *existed = fault->error_number == EEXIST;
    return Report(*fault, name, error);
  }
  return target().CreateWith(name, data, existed, error);
}

// On an injected fault, how is reset to a default Rewrite, so the caller does not see a value left
// from an earlier call.
bool FaultyFileSystem::RewriteHead(const std::string& name, std::string_view head, Rewrite* how,
                                   std::string* error) {
  // A rewrite that fails leaves the old file.
  if (const Fault* fault = Take(FileOp::kRewriteHead, name)) {
    *how = Rewrite{};
    return Report(*fault, name, error);
  }
  return target().RewriteHead(name, head, how, error);
}

std::unique_ptr<RecordFile> FaultyFileSystem::OpenRecordFile(const std::string& name,
                                                             std::string* error) {
  if (const Fault* fault = Take(FileOp::kOpenRecordFile, name)) {
    Report(*fault, name, error);
    return nullptr;
  }
  std::unique_ptr<RecordFile> file = target().OpenRecordFile(name, error);
  if (!file) {
    return nullptr;
  }
  // From here on locks, sizes, reads and writes of this file are checked against the fault list
  // under the name it was opened with.
  return std::make_unique<FaultyRecordFile>(std::move(file), *this, name);
}

// Opening asks for no fault, so it fails only when the target does; faults take effect on the
// returned file, through the same wrapper as in OpenRecordFile.
std::unique_ptr<RecordFile> FaultyFileSystem::OpenForUpdate(const std::string& name,
                                                            std::string* error) {
  std::unique_ptr<RecordFile> file = target().OpenForUpdate(name, error);
  if (!file) {
    return nullptr;
  }
  return std::make_unique<FaultyRecordFile>(std::move(file), *this, name);
}

}  // namespace tornelle
