// The file system of Linux, through POSIX calls.
//
// Locks are open file description locks (F_OFD_SETLK): they belong to the
// open file, not to the process, so that closing another descriptor of the
// same file (a look with CanRead) never drops them; they conflict with the
// classic fcntl locks of other programs. With SIGXFSZ ignored, as the door
// ignores it, a write beyond the file-size limit (ulimit -f) fails as on a
// full disk and is handled the same way.
#ifndef TORNELLE_PLATFORM_LINUX_FILE_SYSTEM_POSIX_H_
#define TORNELLE_PLATFORM_LINUX_FILE_SYSTEM_POSIX_H_

#include <chrono>

#include "platform/file_system.h"

namespace tornelle {

class PosixFileSystem : public FileSystem {
 public:
  /// How long Append waits for another node's lock on the file.
  static constexpr std::chrono::milliseconds kAppendLockWait{3000};

  explicit PosixFileSystem(std::chrono::milliseconds append_lock_wait = kAppendLockWait);

  std::string Resolve(const std::string& name) override;
  bool CanRead(const std::string& name) override;
  FileKind KindOf(const std::string& name) override;
  std::optional<LocalTime> LastWritten(const std::string& name) override;
  bool CanWrite(const std::string& name) override;
  bool ReadFile(const std::string& name, std::string* contents, std::string* error) override;
  std::unique_ptr<InputFile> OpenForReading(const std::string& name, std::string* error) override;
  bool Append(const std::string& name, std::string_view data, std::string* error) override;
  bool CreateWith(const std::string& name, std::string_view data, bool* existed,
                  std::string* error) override;
  bool RewriteHead(const std::string& name, std::string_view head, Rewrite* how,
                   std::string* error) override;
  std::unique_ptr<RecordFile> OpenRecordFile(const std::string& name, std::string* error) override;
  std::unique_ptr<RecordFile> OpenForUpdate(const std::string& name, std::string* error) override;

 private:
  std::chrono::milliseconds append_lock_wait_;
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_LINUX_FILE_SYSTEM_POSIX_H_
