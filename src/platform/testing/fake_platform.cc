/*
 * Gives tests a real directory on disk and a file system view that places relative names inside
 * it. Each RootedFileSystem operation turns its name into a full path with Rooted and passes the
 * call on to the wrapped file system; Resolve also translates the answer back. FakePlatform ties
 * the parts together and relies on member order: the directory is made before the file system that
 * takes its path, and removed after it.
 */
#include "platform/testing/fake_platform.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tornelle {

TempDir::TempDir() {
  // mkdtemp overwrites the six X characters in place, so the pattern must be a mutable string that
  // ends in them; afterwards it holds the name of the created directory.
  std::string pattern = (std::filesystem::temp_directory_path() / "tornelle-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps file system errors from being thrown out of the destructor,
  // which would end the test program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::Write(const std::string& name, std::string_view contents) const {
  std::filesystem::path p = Path(name);
  // For a plain name the parent is the temporary directory itself, which exists, so nothing is
  // created.
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

std::string TempDir::Read(const std::string& name) const {
  std::ifstream in(Path(name), std::ios::binary);
  std::ostringstream data;
  // A file that cannot be opened inserts nothing and leaves the result empty, just like an empty
  // file; Exists tells the two apart.
  data << in.rdbuf();
  return data.str();
}

bool TempDir::Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }

// With root "/tmp/x", "tn.cfg" becomes "/tmp/x/tn.cfg". Absolute names pass unchanged, and an
// empty name stays empty instead of turning into the root directory.
std::string RootedFileSystem::Rooted(const std::string& name) const {
  if (name.empty() || name.front() == '/') {
    return name;
  }
  return root_ + "/" + name;
}

std::string RootedFileSystem::Resolve(const std::string& name) {
  std::string resolved = target().Resolve(Rooted(name));
  // Hand back a relative name when the lookup stayed in the root.
  if (!name.empty() && name.front() != '/' && resolved.rfind(root_ + "/", 0) == 0) {
    // With root "/tmp/x" the cut starts at 7, so "/tmp/x/tn.cfg" gives "tn.cfg". The slash in the
    // prefix test keeps "/tmp/x1/a" from counting as inside.
    return resolved.substr(root_.size() + 1);
  }
  return resolved;
}
bool RootedFileSystem::CanRead(const std::string& name) { return target().CanRead(Rooted(name)); }
FileKind RootedFileSystem::KindOf(const std::string& name) { return target().KindOf(Rooted(name)); }
bool RootedFileSystem::CanWrite(const std::string& name) { return target().CanWrite(Rooted(name)); }
std::optional<LocalTime> RootedFileSystem::LastWritten(const std::string& name) {
  return target().LastWritten(Rooted(name));
}
bool RootedFileSystem::ReadFile(const std::string& name, std::string* contents,
                                std::string* error) {
  return target().ReadFile(Rooted(name), contents, error);
}
std::unique_ptr<InputFile> RootedFileSystem::OpenForReading(const std::string& name,
                                                            std::string* error) {
  return target().OpenForReading(Rooted(name), error);
}
bool RootedFileSystem::Append(const std::string& name, std::string_view data, std::string* error) {
  return target().Append(Rooted(name), data, error);
}
bool RootedFileSystem::CreateWith(const std::string& name, std::string_view data, bool* existed,
                                  std::string* error) {
  return target().CreateWith(Rooted(name), data, existed, error);
}
bool RootedFileSystem::RewriteHead(const std::string& name, std::string_view head, Rewrite* how,
                                   std::string* error) {
  return target().RewriteHead(Rooted(name), head, how, error);
}
std::unique_ptr<RecordFile> RootedFileSystem::OpenRecordFile(const std::string& name,
                                                             std::string* error) {
  return target().OpenRecordFile(Rooted(name), error);
}
std::unique_ptr<RecordFile> RootedFileSystem::OpenForUpdate(const std::string& name,
                                                            std::string* error) {
  return target().OpenForUpdate(Rooted(name), error);
}

FakePlatform::FakePlatform() : platform_{clock, files, ports, keyboard, display, system} {}

}  // namespace tornelle
