#include "platform/linux/file_system_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace tornelle {
namespace {

bool Fail(std::string* error, const std::string& what, const std::string& name) {
  *error = what + " " + name + ": " + std::strerror(errno);
  return false;
}

// Writes all of `data` with one write() call; anything short is an error.
bool WriteOnce(int fd, std::string_view data, const std::string& name, std::string* error) {
  ssize_t n = write(fd, data.data(), data.size());
  if (n < 0) {
    return Fail(error, "cannot write", name);
  }
  if (static_cast<size_t>(n) != data.size()) {
    *error = "short write to " + name;
    return false;
  }
  return true;
}

class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;

 private:
  int fd_;
};

std::string DirectoryOf(const std::string& name) {
  size_t slash = name.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : name.substr(0, slash);
}

mode_t CreationMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

std::string BaseOf(const std::string& name) {
  size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The temporary copies of `name` are ".NAME.tmp-" and six characters.
std::string TempPrefix(const std::string& name) {
  std::string prefix = ".";
  prefix += BaseOf(name) + ".tmp-";
  return prefix;
}

// A fresh temporary file beside `name`, for writing a complete copy.
int CreateSibling(const std::string& name, std::string* temp_name) {
  *temp_name = DirectoryOf(name) + "/" + TempPrefix(name) + "XXXXXX";
  return mkstemp(temp_name->data());
}

// Removes copies of `name` left behind by a writer that was killed before
// it could rename or remove them. A copy younger than a minute may belong
// to a writer still at work, so it stays.
void RemoveStaleSiblings(const std::string& name) {
  constexpr time_t kStaleAfterSeconds = 60;
  const std::string dir = DirectoryOf(name);
  const std::string prefix = TempPrefix(name);
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    return;
  }
  time_t now = time(nullptr);
  while (dirent* entry = readdir(d)) {
    std::string_view entry_name = entry->d_name;
    if (entry_name.size() != prefix.size() + 6 || entry_name.rfind(prefix, 0) != 0) {
      continue;
    }
    struct stat st;
    std::string path = dir + "/" + entry->d_name;
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        now - st.st_mtime > kStaleAfterSeconds) {
      unlink(path.c_str());
    }
  }
  closedir(d);
}

// Record locks of the open file (OFD locks): two opens of the file conflict
// even inside one process, and closing another descriptor of the same file
// releases nothing. They also conflict with classic fcntl() locks of other
// programs.
class PosixRecordFile : public RecordFile {
 public:
  PosixRecordFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~PosixRecordFile() override { close(fd_); }

  LockAttempt TryLockShared(std::string* error) override { return TryLock(F_RDLCK, error); }
  LockAttempt TryLockExclusive(std::string* error) override { return TryLock(F_WRLCK, error); }
  void Unlock() override {
    struct flock lock {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    fcntl(fd_, F_OFD_SETLK, &lock);
  }
  bool Size(uint64_t* size, std::string* error) override {
    struct stat st;
    if (fstat(fd_, &st) != 0) {
      return Fail(error, "cannot stat", name_);
    }
    *size = static_cast<uint64_t>(st.st_size);
    return true;
  }
  bool ReadAt(uint64_t offset, size_t length, std::string* data, std::string* error) override {
    // A buffer handed in again at the same length is reused as it is.
    data->resize(length);
    size_t done = 0;
    while (done < length) {
      ssize_t n = pread(fd_, data->data() + done, length - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) {
          continue;
        }
        return Fail(error, "cannot read", name_);
      }
      if (n == 0) {
        break;
      }
      done += static_cast<size_t>(n);
    }
    data->resize(done);
    return true;
  }
  bool WriteAt(uint64_t offset, std::string_view data, std::string* error) override {
    size_t done = 0;
    while (done < data.size()) {
      ssize_t n =
          pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n <= 0) {
        return Fail(error, "cannot write", name_);
      }
      done += static_cast<size_t>(n);
    }
    return true;
  }
  bool Truncate(uint64_t size, std::string* error) override {
    if (ftruncate(fd_, static_cast<off_t>(size)) != 0) {
      return Fail(error, "cannot cut back", name_);
    }
    return true;
  }

 private:
  LockAttempt TryLock(short type, std::string* error) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    while (fcntl(fd_, F_OFD_SETLK, &lock) != 0) {
      if (errno == EAGAIN || errno == EACCES) {
        return LockAttempt::kHeldElsewhere;
      }
      if (errno != EINTR) {
        Fail(error, "cannot lock", name_);
        return LockAttempt::kFailed;
      }
    }
    return LockAttempt::kTaken;
  }

  int fd_;
  std::string name_;
};

}  // namespace

std::string PosixFileSystem::Resolve(const std::string& name) {
  struct stat st;
  if (name.empty() || lstat(name.c_str(), &st) == 0) {
    return name;
  }
  std::string dir = DirectoryOf(name);
  size_t slash = name.rfind('/');
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    return name;
  }
  std::string found;
  while (dirent* entry = readdir(d)) {
    // Of several matches, take the same one every time.
    if (strcasecmp(entry->d_name, base.c_str()) == 0 && (found.empty() || entry->d_name < found)) {
      found = entry->d_name;
    }
  }
  closedir(d);
  if (found.empty()) {
    return name;
  }
  return slash == std::string::npos ? found : name.substr(0, slash + 1) + found;
}

bool PosixFileSystem::CanRead(const std::string& name) {
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  struct stat st;
  bool regular = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  close(fd);
  return regular;
}

bool PosixFileSystem::IsDirectory(const std::string& name) {
  struct stat st;
  return !name.empty() && stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PosixFileSystem::ReadFile(const std::string& name, std::string* contents, std::string* error) {
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return Fail(error, "cannot open", name);
  }
  FdCloser closer(fd);
  contents->clear();
  // One allocation of the right size: growing a large string step by step
  // costs several times the read itself.
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_size > 0) {
    contents->reserve(static_cast<size_t>(st.st_size));
  }
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return Fail(error, "cannot read", name);
    }
    if (n == 0) {
      return true;
    }
    contents->append(buffer, static_cast<size_t>(n));
  }
}

bool PosixFileSystem::ReadInBlocks(const std::string& name, size_t block_size,
                                   const BlockReader& take, std::string* error) {
  // Without waiting: a FIFO in its place must not hold the door up.
  int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return Fail(error, "cannot open", name);
  }
  FdCloser closer(fd);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    return Fail(error, "cannot stat", name);
  }
  if (!S_ISREG(st.st_mode)) {
    *error = name + " is not a regular file";
    return false;
  }
  std::string block(block_size, '\0');
  for (;;) {
    ssize_t n = read(fd, block.data(), block.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return Fail(error, "cannot read", name);
    }
    if (n == 0 || !take(std::string_view(block.data(), static_cast<size_t>(n)))) {
      return true;
    }
  }
}

bool PosixFileSystem::Append(const std::string& name, std::string_view data, std::string* error) {
  int fd = open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    return Fail(error, "cannot open", name);
  }
  FdCloser closer(fd);
  return WriteOnce(fd, data, name, error);
}

bool PosixFileSystem::CreateWith(const std::string& name, std::string_view data, bool* existed,
                                 std::string* error) {
  *existed = false;
  RemoveStaleSiblings(name);
  std::string temp;
  int fd = CreateSibling(name, &temp);
  if (fd < 0) {
    // No room for a copy beside it: create in place, exclusively.
    fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      *existed = errno == EEXIST;
      return Fail(error, "cannot create", name);
    }
    FdCloser closer(fd);
    return WriteOnce(fd, data, name, error);
  }
  fchmod(fd, CreationMode());  // mkstemp made it private; give it the usual mode
  bool ok = WriteOnce(fd, data, name, error);
  close(fd);
  if (ok && link(temp.c_str(), name.c_str()) != 0) {
    *existed = errno == EEXIST;
    ok = Fail(error, "cannot create", name);
  }
  unlink(temp.c_str());
  return ok;
}

bool PosixFileSystem::ReplaceAtomically(const std::string& name, std::string_view data,
                                        std::string* error) {
  std::error_code ec;
  std::string target = std::filesystem::canonical(name, ec).string();
  if (ec) {
    errno = ec.value();
    return Fail(error, "cannot find", name);
  }
  struct stat st;
  if (stat(target.c_str(), &st) != 0) {
    return Fail(error, "cannot stat", name);
  }
  // The original must be writable by us, as rewriting it in place would need.
  if (access(target.c_str(), W_OK) != 0) {
    return Fail(error, "cannot write", name);
  }
  RemoveStaleSiblings(target);
  std::string temp;
  int fd = CreateSibling(target, &temp);
  if (fd < 0) {
    return Fail(error, "cannot create a copy of", name);
  }
  bool ok = WriteOnce(fd, data, name, error);
  if (ok) {
    fchmod(fd, st.st_mode & 07777);
    if (fchown(fd, st.st_uid, st.st_gid) != 0) {
      // Keeping the owner needs privileges; the mode is kept regardless.
    }
    if (fsync(fd) != 0) {
      ok = Fail(error, "cannot flush", name);
    }
  }
  close(fd);
  if (ok && rename(temp.c_str(), target.c_str()) != 0) {
    ok = Fail(error, "cannot replace", name);
  }
  if (!ok) {
    unlink(temp.c_str());
    return false;
  }
  int dir = open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

std::unique_ptr<RecordFile> PosixFileSystem::OpenRecordFile(const std::string& name,
                                                            std::string* error) {
  int fd = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    Fail(error, "cannot open", name);
    return nullptr;
  }
  return std::make_unique<PosixRecordFile>(fd, name);
}

}  // namespace tornelle
