// A whole platform for tests: the virtual clock, a fake port, keyboard,
// display and system, and the real file system rooted in a fresh temporary
// directory (relative names such as tn.cfg land there).
#ifndef TORNELLE_PLATFORM_TESTING_FAKE_PLATFORM_H_
#define TORNELLE_PLATFORM_TESTING_FAKE_PLATFORM_H_

#include <memory>
#include <string>

#include "platform/linux/file_system_posix.h"
#include "platform/platform.h"
#include "platform/testing/fake_console.h"
#include "platform/testing/fake_port.h"
#include "platform/testing/forwarding_file_system.h"
#include "platform/testing/virtual_clock.h"

namespace tornelle {

/// A temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  /// `name` inside the directory.
  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  /// Writes a file (creating directories on the way).
  void Write(const std::string& name, std::string_view contents) const;
  /// Reads a file; empty when missing.
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::string path_;
};

/// Relative names are taken inside `root`, as if it were the working directory.
class RootedFileSystem : public ForwardingFileSystem {
 public:
  RootedFileSystem(FileSystem& target, std::string root)
      : ForwardingFileSystem(target), root_(std::move(root)) {}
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
  std::string Rooted(const std::string& name) const;
  std::string root_;
};

class FakePlatform {
 public:
  FakePlatform();
  Platform& platform() { return platform_; }

  TempDir dir;
  VirtualClock clock;
  PosixFileSystem posix_files;
  RootedFileSystem files{posix_files, dir.path()};
  FakePort port{clock};
  FakePortOpener ports{port};
  FakeKeyboard keyboard{clock};
  FakeDisplay display;
  FakeSystem system;

 private:
  Platform platform_;
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_TESTING_FAKE_PLATFORM_H_
