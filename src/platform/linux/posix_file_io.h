// The descriptor-level routines behind the POSIX file system: opening a
// regular file without blocking, writing until done, reserving room and
// cutting a failed append back, open-file locks, and copying a file's bytes
// with its holes left as holes. Each fills `error` with the file's name and
// the reason when it fails.
#ifndef TORNELLE_PLATFORM_LINUX_POSIX_FILE_IO_H_
#define TORNELLE_PLATFORM_LINUX_POSIX_FILE_IO_H_

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace tornelle {

/// Closes a descriptor when it goes out of scope.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser();
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;

 private:
  int fd_;
};

/// Fills `error` with `what`, `name` and errno's text; returns false.
bool FailWithErrno(std::string* error, const std::string& what, const std::string& name);

/// Opens `name` with `flags` (O_CREAT with `mode`) without blocking and
/// without taking it as a terminal; a name that is not a regular file is
/// refused before it is opened, and again after. Gives the descriptor, in
/// blocking mode, or -1.
int OpenRegularFile(const std::string& name, int flags, mode_t mode, std::string* error);

/// True when `name` (following symbolic links) is the file open as `fd`;
/// false when it is another file or nothing.
bool IsFileNamed(int fd, const std::string& name);

/// The size of the open file.
bool FileSizeOf(int fd, const std::string& name, uint64_t* size, std::string* error);
/// Reads up to `length` bytes at `offset`; fewer only at the end of the file.
bool ReadFully(int fd, uint64_t offset, size_t length, const std::string& name, std::string* data,
               std::string* error);
/// Writes all of `data` at `offset`, as many writes as it takes;
/// `*written`, when given, gets how many bytes went in, also on failure.
bool WriteFully(int fd, std::string_view data, uint64_t offset, const std::string& name,
                std::string* error, size_t* written = nullptr);
/// Writes `data` over bytes the file already holds at `offset` and flushes
/// them. When the write or the flush fails, the bytes that were there are
/// put back, so that the file reads as it did; `error` says whether they
/// could be.
bool WriteOver(int fd, std::string_view data, uint64_t offset, const std::string& name,
               std::string* error);

/// True when the file-size limit (ulimit -f) lets a write reach `end`.
bool WithinFileSizeLimit(uint64_t end, const std::string& name, std::string* error);
/// Makes room for `length` bytes from `offset` on, in holes of the file or
/// beyond its end, without changing its size; fails when there is no room.
/// Where the file system cannot reserve, succeeds without reserving.
bool ReserveRoom(int fd, uint64_t offset, uint64_t length, const std::string& name,
                 std::string* error);
/// Cuts the file back to `size`, giving up what was reserved or written
/// beyond it. Best effort: there is nothing left to do when it fails.
void CutBack(int fd, uint64_t size, uint64_t reserved_length);

/// Tries once, without waiting, to take an open-file lock on the whole file
/// (`type` F_RDLCK or F_WRLCK). False with `*held_elsewhere` true when
/// another open of the file holds a lock in the way, else with `error`.
bool TryLockOnce(int fd, short type, bool* held_elsewhere, const std::string& name,
                 std::string* error);
/// Takes an open-file lock on the whole file, waiting at most `wait`.
bool LockWithin(int fd, short type, std::chrono::milliseconds wait, const std::string& name,
                std::string* error);
/// Releases the lock.
void UnlockFile(int fd);

/// Copies the bytes from `from` to `size` of `in` to the same places of
/// `out`, then gives `out` the size `size`; holes of `in` stay holes.
bool CopyRange(int in, int out, uint64_t from, uint64_t size, const std::string& name,
               std::string* error);

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_LINUX_POSIX_FILE_IO_H_
