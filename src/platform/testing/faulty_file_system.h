// A file system that fails chosen operations on chosen files, for tests of
// what the door does when a disk is full, a file is read-only or a write
// comes up short. Everything not set to fail goes to the wrapped file
// system, record files included.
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
  kReadInBlocks,
  kAppend,
  kCreateWith,
  kReplaceAtomically,
  kOpenRecordFile,
  kRecordLock,   ///< TryLockShared and TryLockExclusive of a record file; EAGAIN: held elsewhere
  kRecordRead,   ///< RecordFile::ReadAt
  kRecordWrite,  ///< RecordFile::WriteAt
};

/// How an operation fails.
struct FileFault {
  int error_number = EIO;  ///< errno left behind, shown in the reason
  std::string reason;      ///< the error text; empty: built from errno
  /// For kAppend and kRecordWrite: this many bytes are written before the
  /// write fails. -1: nothing is written.
  long short_write = -1;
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
  /// Makes `op` on `name` write only the first `bytes` bytes, then fail.
  void ShortWrite(FileOp op, const std::string& name, long bytes);
  /// Removes every fault.
  void Clear() { faults_.clear(); }
  /// How many calls of `op` failed by a fault so far.
  int failures(FileOp op) const;

  bool CanRead(const std::string& name) override;
  bool ReadFile(const std::string& name, std::string* contents, std::string* error) override;
  bool ReadInBlocks(const std::string& name, size_t block_size, const BlockReader& take,
                    std::string* error) override;
  bool Append(const std::string& name, std::string_view data, std::string* error) override;
  bool CreateWith(const std::string& name, std::string_view data, bool* existed,
                  std::string* error) override;
  bool ReplaceAtomically(const std::string& name, std::string_view data,
                         std::string* error) override;
  std::unique_ptr<RecordFile> OpenRecordFile(const std::string& name, std::string* error) override;

  /// The fault to apply now to `op` on `name`, or null; counts it used.
  /// Public for the record files this file system hands out.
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
