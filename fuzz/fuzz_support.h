// What the fuzz targets share: a run on the fake platform whose files stay
// inside its temporary directory (names the input makes up, such as a log
// path of "/dev/zero" or "../x", are refused as missing), on a virtual clock
// that stops a run which would hang, and small readers for the input bytes.
#ifndef TORNELLE_FUZZ_FUZZ_SUPPORT_H_
#define TORNELLE_FUZZ_FUZZ_SUPPORT_H_

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "call/run.h"
#include "platform/testing/fake_platform.h"
#include "platform/testing/forwarding_file_system.h"
#include "run/ending.h"
#include "testing/ending_of.h"

namespace tornelle {
namespace fuzz {

/// Refuses every name that could leave the directory: absolute names and
/// names with "..". Everything else goes to the wrapped file system.
class SandboxFileSystem : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  std::string Resolve(const std::string& name) override {
    return Inside(name) ? target().Resolve(name) : name;
  }
  bool CanRead(const std::string& name) override { return Inside(name) && target().CanRead(name); }
  FileKind KindOf(const std::string& name) override {
    return Inside(name) ? target().KindOf(name) : FileKind::kMissing;
  }
  bool CanWrite(const std::string& name) override {
    return Inside(name) && target().CanWrite(name);
  }
  bool ReadFile(const std::string& name, std::string* contents, std::string* error) override {
    return Inside(name, error) && target().ReadFile(name, contents, error);
  }
  std::unique_ptr<InputFile> OpenForReading(const std::string& name, std::string* error) override {
    if (!Inside(name, error)) return nullptr;
    return target().OpenForReading(name, error);
  }
  bool Append(const std::string& name, std::string_view data, std::string* error) override {
    return Inside(name, error) && target().Append(name, data, error);
  }
  bool CreateWith(const std::string& name, std::string_view data, bool* existed,
                  std::string* error) override {
    return Inside(name, error) && target().CreateWith(name, data, existed, error);
  }
  bool RewriteHead(const std::string& name, std::string_view head, Rewrite* how,
                   std::string* error) override {
    return Inside(name, error) && target().RewriteHead(name, head, how, error);
  }
  std::unique_ptr<RecordFile> OpenRecordFile(const std::string& name, std::string* error) override {
    if (!Inside(name, error)) return nullptr;
    return target().OpenRecordFile(name, error);
  }

 private:
  static bool Inside(const std::string& name, std::string* error = nullptr) {
    bool inside = !name.empty() && name.front() != '/' && name.find("..") == std::string::npos;
    if (!inside) {
      errno = ENOENT;
      if (error != nullptr) *error = name + ": No such file or directory";
    }
    return inside;
  }
};

/// A run for one fuzz input: a remote caller at 2400 bit/s named JOHN DOE,
/// logging to tn.log, on a virtual clock limited to a day.
struct FuzzRun {
  FuzzRun() {
    run.ExitInfo.SetWord(ExitInfoRecord::kBaudRate, 2400);
    run.line.SetRemoteCaller(true);
    run.ExitInfo.SetString(ExitInfoRecord::kUserName, 35, "JOHN DOE");
    run.Config.LOGPATH = "tn.log";
    run.Config.USERTIMEOUT = 60;
    fake.clock.SetLimit(std::chrono::hours(24));
  }

  FakePlatform fake;
  SandboxFileSystem files{fake.files};
  Platform platform{fake.clock, files, fake.ports, fake.keyboard, fake.display, fake.system};
  Run run{platform};
};

/// Reads the input from the front: single bytes, then the rest.
class InputReader {
 public:
  InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  /// The next byte, or 0 past the end.
  uint8_t Byte() { return empty() ? 0 : data_[pos_++]; }
  /// Up to `count` next bytes.
  std::string Take(size_t count) {
    size_t n = std::min(count, size_ - pos_);
    std::string bytes(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return bytes;
  }
  /// Everything not read yet.
  std::string Rest() { return Take(size_ - pos_); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

/// True when `code` is an exit code the door's table knows.
inline bool KnownExitCode(int code) { return (code >= 0 && code <= 11) || code == 13; }

}  // namespace fuzz
}  // namespace tornelle

#endif  // TORNELLE_FUZZ_FUZZ_SUPPORT_H_
