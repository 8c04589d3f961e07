// Every file access of the door: the configuration, the drop file, the log,
// the duplicate-number file, the bad-number list and the goodbye files.
//
// Operations are whole and named after what the door needs, so that a
// fault-injecting wrapper can fail any one of them. Every operation that can
// fail returns false and fills `error` with a short reason.
#ifndef TORNELLE_PLATFORM_FILE_SYSTEM_H_
#define TORNELLE_PLATFORM_FILE_SYSTEM_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tornelle {

/// A file of fixed-size records opened for reading and writing.
class RecordFile {
 public:
  virtual ~RecordFile() = default;
  /// Takes a shared (reading) lock on the whole file, waiting for it.
  virtual bool LockShared(std::string* error) = 0;
  /// Takes an exclusive (writing) lock on the whole file, waiting for it.
  virtual bool LockExclusive(std::string* error) = 0;
  /// Releases the lock.
  virtual void Unlock() = 0;
  /// The file's size in bytes.
  virtual bool Size(uint64_t* size, std::string* error) = 0;
  /// Reads up to `length` bytes at `offset`; fewer at the end of the file.
  virtual bool ReadAt(uint64_t offset, size_t length, std::string* data, std::string* error) = 0;
  /// Writes `data` at `offset` in one write; a short write is an error.
  virtual bool WriteAt(uint64_t offset, std::string_view data, std::string* error) = 0;
};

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
