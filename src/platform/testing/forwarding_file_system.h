// A file system that forwards every call to another one, so that a test
// double overrides only what it needs (rooting names in a directory,
// failing chosen operations).
#ifndef TORNELLE_PLATFORM_TESTING_FORWARDING_FILE_SYSTEM_H_
#define TORNELLE_PLATFORM_TESTING_FORWARDING_FILE_SYSTEM_H_

#include "platform/file_system.h"

namespace tornelle {

// Passes each file operation, with its arguments and result unchanged, to the one target given at
// construction, and keeps no other state. A subclass sees only calls made through this object:
// when the target calls its own methods, the overrides here are not reached.
class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& target) : target_(target) {}
  // Overriding this alone redirects nothing else: the other operations hand on the name as they
  // got it, so a subclass that maps names must do so in each operation concerned.
  std::string Resolve(const std::string& name) override { return target_.Resolve(name); }
  bool CanRead(const std::string& name) override { return target_.CanRead(name); }
  FileKind KindOf(const std::string& name) override { return target_.KindOf(name); }
  std::optional<LocalTime> LastWritten(const std::string& name) override {
    return target_.LastWritten(name);
  }
  bool CanWrite(const std::string& name) override { return target_.CanWrite(name); }
  bool ReadFile(const std::string& name, std::string* contents, std::string* error) override {
    return target_.ReadFile(name, contents, error);
  }
  // The returned object is the target's own, so later calls on it bypass this class; a subclass
  // that wants to affect them must return a wrapper.
  std::unique_ptr<InputFile> OpenForReading(const std::string& name, std::string* error) override {
    return target_.OpenForReading(name, error);
  }
  bool Append(const std::string& name, std::string_view data, std::string* error) override {
    return target_.Append(name, data, error);
  }
  bool CreateWith(const std::string& name, std::string_view data, bool* existed,
                  std::string* error) override {
    return target_.CreateWith(name, data, existed, error);
  }
  bool RewriteHead(const std::string& name, std::string_view head, Rewrite* how,
                   std::string* error) override {
    return target_.RewriteHead(name, head, how, error);
  }
  std::unique_ptr<RecordFile> OpenRecordFile(const std::string& name, std::string* error) override {
    return target_.OpenRecordFile(name, error);
  }
  std::unique_ptr<RecordFile> OpenForUpdate(const std::string& name, std::string* error) override {
    return target_.OpenForUpdate(name, error);
  }

 protected:
  FileSystem& target() { return target_; }

 private:
  // Not owned: the target must outlive this object.
  FileSystem& target_;
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_TESTING_FORWARDING_FILE_SYSTEM_H_
