// A file system that fails chosen operations on chosen files, for tests of
// what the door does when a disk is full or a file is read-only. A failed
// write leaves nothing behind, as the real file system guarantees.
// Everything not set to fail goes to the wrapped file system, opened files
// included.
#ifndef TORNELLE_PLATFORM_TESTING_FAULTY_FILE_SYSTEM_H_
#define TORNELLE_PLATFORM_TESTING_FAULTY_FILE_SYSTEM_H_

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "platform/testing/forwarding_file_system.h"

namespace tornelle {

/// The operations a fault can be set on.
enum class FileOp {
  kCanRead,
  kReadFile,
  kOpenForReading,
  kInputRead,  ///< InputFile::ReadAt
  kAppend,
  kCreateWith,
  kRewriteHead,
  kOpenRecordFile,
  kRecordLock,   ///< TryLockShared and TryLockExclusive of a record file; EAGAIN: held elsewhere
  kRecordRead,   ///< RecordFile::ReadAt
  kRecordSize,   ///< RecordFile::Size
  kRecordWrite,  ///< RecordFile::WriteAt
};

/// How an operation fails.
struct FileFault {
  int error_number = EIO;  ///< errno left behind, shown in the reason
  std::string reason;      ///< the error text; empty: built from errno
  /// How many calls fail before the operation works again; -1: all.
  int times = -1;
};

/// A fault that leaves `error_number` behind.
inline FileFault FailWith(int error_number) {
  FileFault fault;
  fault.error_number = error_number;
  return fault;
}

class FaultyFileSystem : public ForwardingFileSystem {
 public:
  using Fault = FileFault;

  explicit FaultyFileSystem(FileSystem& target) : ForwardingFileSystem(target) {}

  /// Makes `op` fail on `name` as `fault` says. `name` matches a name given
  /// exactly or the last part of a longer path ("log" matches "dir/log").
  void Fail(FileOp op, const std::string& name, Fault fault = {});
  /// Removes every fault.
  void Clear() { faults_.clear(); }
  /// How many calls of `op` failed by a fault so far.
  int failures(FileOp op) const;

  bool CanRead(const std::string& name) override;
  bool ReadFile(const std::string& name, std::string* contents, std::string* error) override;
  std::unique_ptr<InputFile> OpenForReading(const std::string& name, std::string* error) override;
  bool Append(const std::string& name, std::string_view data, std::string* error) override;
  bool CreateWith(const std::string& name, std::string_view data, bool* existed,
                  std::string* error) override;
  bool RewriteHead(const std::string& name, std::string_view head, Rewrite* how,
                   std::string* error) override;
  std::unique_ptr<RecordFile> OpenRecordFile(const std::string& name, std::string* error) override;
  /// Its files fail as those of OpenRecordFile do.
  std::unique_ptr<RecordFile> OpenForUpdate(const std::string& name, std::string* error) override;

  /// The fault to apply now to `op` on `name`, or null; counts it used.
  /// Public for the files this file system hands out.
  const Fault* Take(FileOp op, const std::string& name);
  /// Fills `error` (and errno) for `fault` on `name`; returns false.
  static bool Report(const Fault& fault, const std::string& name, std::string* error);

 private:
  struct Entry {
    FileOp op;
    std::string name;
    Fault fault;
  };
  std::vector<Entry> faults_;
  std::map<FileOp, int> failures_;
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_TESTING_FAULTY_FILE_SYSTEM_H_
