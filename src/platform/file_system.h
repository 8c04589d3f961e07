// Every file access of the door: the configuration, the drop file, the log,
// the duplicate-number file, the bad-number list and the goodbye files.
//
// Operations are whole and named after what the door needs, so that a
// fault-injecting wrapper can fail any one of them. Every operation that can
// fail returns false and fills `error` with a short reason.
//
// Every file is opened without blocking and must be a regular file: a FIFO,
// a directory or a device in its place fails at once, as a file that cannot
// be opened. Nothing is read whole that has no bound: files are read in
// pieces, or whole only below a size the caller names.
#ifndef TORNELLE_PLATFORM_FILE_SYSTEM_H_
#define TORNELLE_PLATFORM_FILE_SYSTEM_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace tornelle {

/// A regular file opened for reading.
class InputFile {
 public:
  virtual ~InputFile() = default;
  /// The file's size in bytes.
  virtual bool Size(uint64_t* size, std::string* error) = 0;
  /// Reads up to `length` bytes at `offset`; fewer at the end of the file.
  virtual bool ReadAt(uint64_t offset, size_t length, std::string* data, std::string* error) = 0;
  /// Reads the whole file; fails, reading nothing, when it holds more than
  /// `max_size` bytes.
  bool ReadAll(uint64_t max_size, std::string* contents, std::string* error);
  /// The open file's descriptor, from which a port may send the file's
  /// bytes itself (SerialDriver::TransmitFileBlock); -1 when there is none.
  virtual int Descriptor() const { return -1; }
};

/// What came of one attempt to lock a file.
enum class LockAttempt {
  kTaken,
  kHeldElsewhere,  ///< another open of the file holds a lock in the way; try again later
  kFailed,         ///< the lock cannot be had at all; `error` says why
};

/// A file of fixed-size records opened for reading and writing.
///
/// The locks follow the file's name: when another file has taken the name
/// meanwhile (Replace, by this program or another, renames a copy over it),
/// a lock is taken on the file the name now holds, which this object then
/// reads and writes in place of the old one.
class RecordFile : public InputFile {
 public:
  /// Takes a shared (reading) lock on the whole file if nobody holds an
  /// exclusive one; never waits, so that the door can look at its caller
  /// while another node holds the file.
  virtual LockAttempt TryLockShared(std::string* error) = 0;
  /// Takes an exclusive (writing) lock on the whole file if nobody holds
  /// any; never waits.
  virtual LockAttempt TryLockExclusive(std::string* error) = 0;
  /// Releases the lock.
  virtual void Unlock() = 0;
  /// Writes all of `data` at `offset` and flushes it to the disk. A write
  /// that fails leaves the file at the size it had, so that under the
  /// exclusive lock a record written at the end is whole or absent and no
  /// other node's record is cut.
  virtual bool WriteAt(uint64_t offset, std::string_view data, std::string* error) = 0;
  /// Cuts the file back to `size` bytes: a record written under the
  /// exclusive lock is taken back again.
  virtual bool Truncate(uint64_t size, std::string* error) = 0;
  /// Replaces the whole file by `contents`, under the exclusive lock: a
  /// complete copy with the file's owner, group and mode is written beside
  /// it, flushed, locked and renamed over it (over its target where the name
  /// is a symbolic link), so that after a crash the name holds the old file
  /// or the new one, and whoever waits for the lock finds the new one. This
  /// object then stands for the new file, still locked. Fails with nothing
  /// changed where no such copy can be made (no room, a directory that
  /// cannot be written, an owner that cannot be kept, other hard links).
  virtual bool Replace(std::string_view contents, std::string* error) = 0;
};

/// What a name stands for, following symbolic links.
enum class FileKind {
  kMissing,    ///< nothing, or nothing that can be looked at
  kRegular,    ///< a regular file
  kDirectory,  ///< a directory
  kOther,      ///< a FIFO, a device, a socket
};

/// How RewriteHead wrote the file.
struct Rewrite {
  /// True: a complete copy replaced the file. False: the file itself was
  /// written in place and flushed.
  bool replaced = false;
  /// Why it was written in place.
  std::string why_in_place;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  /// The name to use for `name`: `name` itself when it exists as written or
  /// does not exist at all, else an existing file of its directory whose
  /// name differs only in letter case.
  virtual std::string Resolve(const std::string& name) = 0;
  /// True when `name` is a regular file that can be opened for reading.
  virtual bool CanRead(const std::string& name) = 0;
  /// What `name` is; it is not opened.
  virtual FileKind KindOf(const std::string& name) = 0;
  /// The local date and time `name` was last written; nothing when it
  /// cannot be looked at.
  virtual std::optional<LocalTime> LastWritten(const std::string& name) = 0;
  /// True when the door's user may write the file `name`, or create files
  /// in it when it is a directory. False when it is missing.
  virtual bool CanWrite(const std::string& name) = 0;
  /// Reads the whole file into `contents`.
  virtual bool ReadFile(const std::string& name, std::string* contents, std::string* error) = 0;
  /// Opens the file for reading in pieces.
  virtual std::unique_ptr<InputFile> OpenForReading(const std::string& name,
                                                    std::string* error) = 0;
  /// Appends `data` whole or not at all, creating the file when missing:
  /// under an exclusive lock that every node takes for the file, waited for
  /// a few seconds at most, the space is reserved first where the file
  /// system can, and a write that comes up short is cut back. A copy renamed
  /// over the name while the lock was awaited gets the data.
  virtual bool Append(const std::string& name, std::string_view data, std::string* error) = 0;
  /// Creates the file holding `data` only if no file of that name exists,
  /// so that nobody ever sees it half written. When it existed already,
  /// returns false with `*existed` true.
  virtual bool CreateWith(const std::string& name, std::string_view data, bool* existed,
                          std::string* error) = 0;
  /// Replaces the first `head.size()` bytes of the file, keeping its tail,
  /// size, owner, group and mode; where `name` is a symbolic link, its
  /// target. A complete copy is made beside it, flushed and renamed over it,
  /// so that after a crash it holds the old or the new head; where no copy
  /// can be made or the copy cannot keep the owner, group, mode or links,
  /// the head is written into the file itself and flushed, and `how` says
  /// why: whole or not at all, so that a write the file-size limit or a
  /// full disk would stop is not begun, and one that fails all the same is
  /// undone. Fails when the file is shorter than `head` or cannot be
  /// written.
  virtual bool RewriteHead(const std::string& name, std::string_view head, Rewrite* how,
                           std::string* error) = 0;
  /// Opens a record file for reading and writing, creating it when missing.
  virtual std::unique_ptr<RecordFile> OpenRecordFile(const std::string& name,
                                                     std::string* error) = 0;
  /// Opens an existing file for reading and writing as OpenRecordFile does;
  /// fails when it is missing.
  virtual std::unique_ptr<RecordFile> OpenForUpdate(const std::string& name,
                                                    std::string* error) = 0;
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_FILE_SYSTEM_H_
