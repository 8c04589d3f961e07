// The file system of Linux, through POSIX calls.
#ifndef TORNELLE_PLATFORM_LINUX_FILE_SYSTEM_POSIX_H_
#define TORNELLE_PLATFORM_LINUX_FILE_SYSTEM_POSIX_H_

#include "platform/file_system.h"

namespace tornelle {

class PosixFileSystem : public FileSystem {
 public:
  std::string Resolve(const std::string& name) override;
  bool CanRead(const std::string& name) override;
  bool IsDirectory(const std::string& name) override;
  bool ReadFile(const std::string& name, std::string* contents, std::string* error) override;
  bool ReadInBlocks(const std::string& name, size_t block_size, const BlockReader& take,
                    std::string* error) override;
  bool Append(const std::string& name, std::string_view data, std::string* error) override;
  bool CreateWith(const std::string& name, std::string_view data, bool* existed,
                  std::string* error) override;
  bool ReplaceAtomically(const std::string& name, std::string_view data,
                         std::string* error) override;
  std::unique_ptr<RecordFile> OpenRecordFile(const std::string& name, std::string* error) override;
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_LINUX_FILE_SYSTEM_POSIX_H_
