// Every file access of the door: the configuration, the drop file, the log,
// the duplicate-number file, the bad-number list and the goodbye files.
//
// Operations are whole and named after what the door needs, so that a
// fault-injecting wrapper can fail any one of them. Every operation that can
// fail returns false and fills `error` with a short reason.
#ifndef TORNELLE_PLATFORM_FILE_SYSTEM_H_
#define TORNELLE_PLATFORM_FILE_SYSTEM_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tornelle {

/// What came of one attempt to lock a file.
enum class LockAttempt {
  kTaken,
  kHeldElsewhere,  ///< another open of the file holds a lock in the way; try again later
  kFailed,         ///< the lock cannot be had at all; `error` says why
};

/// A file of fixed-size records opened for reading and writing.
class RecordFile {
 public:
  virtual ~RecordFile() = default;
  /// Takes a shared (reading) lock on the whole file if nobody holds an
  /// exclusive one; never waits.
  virtual LockAttempt TryLockShared(std::string* error) = 0;
  /// Takes an exclusive (writing) lock on the whole file if nobody holds
  /// any; never waits.
  virtual LockAttempt TryLockExclusive(std::string* error) = 0;
  /// Releases the lock.
  virtual void Unlock() = 0;
  /// The file's size in bytes.
  virtual bool Size(uint64_t* size, std::string* error) = 0;
  /// Reads up to `length` bytes at `offset`; fewer at the end of the file.
  virtual bool ReadAt(uint64_t offset, size_t length, std::string* data, std::string* error) = 0;
  /// Writes all of `data` at `offset`; false when it could not, and then
  /// part of it may be in the file.
  virtual bool WriteAt(uint64_t offset, std::string_view data, std::string* error) = 0;
  /// Cuts the file back to `size` bytes: what a failed write left goes.
  virtual bool Truncate(uint64_t size, std::string* error) = 0;
};

/// Takes each block of a file read in turn; false stops the reading.
using BlockReader = std::function<bool(std::string_view block)>;

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  /// The name to use for `name`: `name` itself when it exists as written or
  /// does not exist at all, else an existing file of its directory whose
  /// name differs only in letter case.
  virtual std::string Resolve(const std::string& name) = 0;
  /// True when the file can be opened for reading (false for a directory).
  virtual bool CanRead(const std::string& name) = 0;
  /// True when `name` is a directory. The configuration check asks it of
  /// the directories the door will create files in; a file system that
  /// cannot tell answers true.
  virtual bool IsDirectory(const std::string& name) {
    (void)name;
    return true;
  }
  /// Reads the whole file into `contents`.
  virtual bool ReadFile(const std::string& name, std::string* contents, std::string* error) = 0;
  /// Reads a regular file from its start in blocks of at most `block_size`
  /// bytes, handing each to `take` until the end or until `take` says stop,
  /// so that memory stays the same whatever the file's size. Anything but a
  /// regular file is refused before a byte is read.
  virtual bool ReadInBlocks(const std::string& name, size_t block_size, const BlockReader& take,
                            std::string* error) = 0;
  /// Appends `data` to the file in one write, creating the file when missing.
  virtual bool Append(const std::string& name, std::string_view data, std::string* error) = 0;
  /// Creates the file holding `data` only if no file of that name exists,
  /// so that nobody ever sees it half written. When it existed already,
  /// returns false with `*existed` true.
  virtual bool CreateWith(const std::string& name, std::string_view data, bool* existed,
                          std::string* error) = 0;
  /// Replaces the whole file so that after a crash it holds either the old
  /// or the new contents: a complete copy beside it, flushed, renamed over
  /// it. Keeps the mode; where `name` is a symbolic link, replaces its target.
  virtual bool ReplaceAtomically(const std::string& name, std::string_view data,
                                 std::string* error) = 0;
  /// Opens a record file for reading and writing, creating it when missing.
  virtual std::unique_ptr<RecordFile> OpenRecordFile(const std::string& name,
                                                     std::string* error) = 0;
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_FILE_SYSTEM_H_
