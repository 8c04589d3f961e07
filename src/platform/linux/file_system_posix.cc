#include "platform/linux/file_system_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "platform/linux/posix_file_io.h"

namespace tornelle {
namespace {

// "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".", so the result can be opened as a
// directory.
std::string DirectoryOf(const std::string& name) {
  size_t slash = name.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : name.substr(0, slash);
}

// The mask can only be read by setting it, so it is put back at once. Under umask 022 the result
// is 0644.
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
  // Replaces the six X's in temp_name with the characters chosen. The copy lies in the directory
  // of `name` because rename and link cannot cross file systems.
  return mkostemp(temp_name->data(), O_CLOEXEC);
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
    // For "drop" the prefix has 10 characters, so only names of 16 starting with it match;
    // ".drop.tmp-toolong" has 17 and stays.
    if (entry_name.size() != prefix.size() + 6 || entry_name.rfind(prefix, 0) != 0) {
      continue;
    }
    struct stat st;
    std::string path = dir + "/" + entry->d_name;
    // lstat does not follow a symbolic link, so a link with a matching name is left alone. An age
    // of exactly 60 seconds is still too young.
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        now - st.st_mtime > kStaleAfterSeconds) {
      unlink(path.c_str());
    }
  }
  closedir(d);
}

std::string ErrnoText() { return std::strerror(errno); }

// A complete copy beside `target` of the file open as `fd` (described by
// `st`), with its owner, group and mode: `head`, then, with `keep_tail`,
// the file's bytes behind the head; flushed. Gives the empty text with the
// copy open as `*copy` and named `*temp`, or why it could not be made, with
// nothing left behind.
std::string MakeCopy(int fd, const struct stat& st, const std::string& target,
                     std::string_view head, bool keep_tail, int* copy, std::string* temp) {
  if (st.st_nlink > 1) {
    return "it has other links, which a copy would not keep";
  }
  RemoveStaleSiblings(target);
  const int out = CreateSibling(target, temp);
  if (out < 0) {
    return "no copy can be made in " + DirectoryOf(target) + ": " + ErrnoText();
  }
  auto give_up = [&](const std::string& why) {
    close(out);
    unlink(temp->c_str());
    return why;
  };
  // The owner and group first: changing them clears the set-id bits.
  if (fchown(out, st.st_uid, st.st_gid) != 0) {
    return give_up("a copy cannot keep its owner and group: " + ErrnoText());
  }
  if (fchmod(out, st.st_mode & 07777) != 0) {
    return give_up("a copy cannot keep its mode: " + ErrnoText());
  }
  std::string error;
  if (!WriteFully(out, head, 0, *temp, &error) ||
      (keep_tail &&
       !CopyRange(fd, out, head.size(), static_cast<uint64_t>(st.st_size), target, &error))) {
    return give_up("the copy could not be written: " + error);
  }
  if (fsync(out) != 0) {
    return give_up("the copy could not be flushed: " + ErrnoText());
  }
  *copy = out;
  return "";
}

// Renames the copy `temp` over `target` and flushes the directory. Gives
// the empty text, or why not, with the copy removed.
std::string PutInPlace(const std::string& temp, const std::string& target) {
  if (rename(temp.c_str(), target.c_str()) != 0) {
    std::string why = "the copy could not replace it: " + ErrnoText();
    unlink(temp.c_str());
    return why;
  }
  const int dir = open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return "";
}

// Nobody else knows the copy yet: it takes the exclusive lock before it
// takes the name, so that it is locked from its first moment there. Gives
// the empty text, or why not, with the copy removed.
std::string LockAndPutInPlace(int copy, const std::string& temp, const std::string& target) {
  bool held_elsewhere = false;
  std::string error;
  if (!TryLockOnce(copy, F_WRLCK, &held_elsewhere, temp, &error)) {
    unlink(temp.c_str());
    return "the copy cannot be locked: " + error;
  }
  return PutInPlace(temp, target);
}

// Replaces the file open as `fd` (described by `st`, named `target`) by a
// complete copy with `head` in front, keeping owner, group and mode. Gives
// the empty text when done, else why it could not be, with nothing changed.
std::string ReplaceByCopy(int fd, const struct stat& st, const std::string& target,
                          std::string_view head) {
  int copy = -1;
  std::string temp;
  std::string why = MakeCopy(fd, st, target, head, true, &copy, &temp);
  if (!why.empty()) {
    return why;
  }
  FdCloser closer(copy);
  return PutInPlace(temp, target);
}

class PosixInputFile : public InputFile {
 public:
  PosixInputFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~PosixInputFile() override { close(fd_); }

  bool Size(uint64_t* size, std::string* error) override {
    return FileSizeOf(fd_, name_, size, error);
  }
  bool ReadAt(uint64_t offset, size_t length, std::string* data, std::string* error) override {
    return ReadFully(fd_, offset, length, name_, data, error);
  }
  int Descriptor() const override { return fd_; }

 private:
  int fd_;
  std::string name_;
};

class PosixRecordFile : public RecordFile {
 public:
  // `create`: a file gone from its name is created anew when the lock
  // follows the name.
  PosixRecordFile(int fd, std::string name, bool create)
      : fd_(fd), name_(std::move(name)), create_(create) {}
  ~PosixRecordFile() override { close(fd_); }

  LockAttempt TryLockShared(std::string* error) override { return TryLock(F_RDLCK, error); }
  LockAttempt TryLockExclusive(std::string* error) override { return TryLock(F_WRLCK, error); }
  void Unlock() override { UnlockFile(fd_); }
  bool Size(uint64_t* size, std::string* error) override {
    return FileSizeOf(fd_, name_, size, error);
  }
  bool ReadAt(uint64_t offset, size_t length, std::string* data, std::string* error) override {
    return ReadFully(fd_, offset, length, name_, data, error);
  }
  bool WriteAt(uint64_t offset, std::string_view data, std::string* error) override {
    uint64_t size = 0;
    if (!FileSizeOf(fd_, name_, &size, error)) {
      return false;
    }
    const uint64_t end = offset + data.size();
    const uint64_t beyond = end > size ? end - size : 0;
    if (!ReserveRoom(fd_, size, beyond, name_, error)) {
      return false;
    }
    // Flushed before the caller goes on: a validation's record is on the
    // disk before the upgrade it stands for, also after a power cut.
    bool written = WriteFully(fd_, data, offset, name_, error);
    if (written && fdatasync(fd_) != 0) {
      written = FailWithErrno(error, "cannot flush", name_);
    }
    if (!written) {
      if (beyond > 0) {
        CutBack(fd_, size, beyond);
      }
      return false;
    }
    return true;
  }
  bool Truncate(uint64_t size, std::string* error) override {
    if (ftruncate(fd_, static_cast<off_t>(size)) != 0) {
      return FailWithErrno(error, "cannot cut back", name_);
    }
    return true;
  }
  bool Replace(std::string_view contents, std::string* error) override {
    std::error_code ec;
    const std::string target = std::filesystem::canonical(name_, ec).string();
    if (ec) {
      errno = ec.value();
      return FailWithErrno(error, "cannot find", name_);
    }
    struct stat st;
    if (fstat(fd_, &st) != 0) {
      return FailWithErrno(error, "cannot stat", name_);
    }
    int copy = -1;
    std::string temp;
    std::string why = MakeCopy(fd_, st, target, contents, false, &copy, &temp);
    if (why.empty()) {
      why = LockAndPutInPlace(copy, temp, target);
      if (!why.empty()) {
        close(copy);
      }
    }
    if (!why.empty()) {
      *error = name_ + " cannot be replaced: " + why;
      return false;
    }
    close(fd_);  // lets go of the old file's lock
    fd_ = copy;
    return true;
  }

 private:
  // A name taken meanwhile by another file is followed, a few times at most
  // in a row before it counts as a lock held elsewhere.
  LockAttempt TryLock(short type, std::string* error) {
    constexpr int kMostMoves = 4;
    for (int moves = 0;; ++moves) {
      bool held_elsewhere = false;
      if (!TryLockOnce(fd_, type, &held_elsewhere, name_, error)) {
        return held_elsewhere ? LockAttempt::kHeldElsewhere : LockAttempt::kFailed;
      }
      if (IsFileNamed(fd_, name_)) {
        return LockAttempt::kTaken;
      }
      UnlockFile(fd_);
      if (moves == kMostMoves) {
        return LockAttempt::kHeldElsewhere;
      }
      const int fd = OpenRegularFile(name_, create_ ? O_RDWR | O_CREAT : O_RDWR, 0666, error);
      if (fd < 0) {
        return LockAttempt::kFailed;
      }
      close(fd_);
      fd_ = fd;
    }
  }

  int fd_;
  std::string name_;
  bool create_;
};

}  // namespace

// The wait bounds only Append; the locks of record files are tried once.
PosixFileSystem::PosixFileSystem(std::chrono::milliseconds append_lock_wait)
    : append_lock_wait_(append_lock_wait) {}

// Only the last part of the name is matched without regard to case; the directory must be spelled
// as it is on disk. A dangling symbolic link counts as existing, since lstat looks at the link
// itself.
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
      // The smallest in byte order wins: "Tn.Log" beside "tn.log" and "TN.LOG" gives "TN.LOG",
      // whatever order readdir lists them in.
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
  std::string error;
  const int fd = OpenRegularFile(name, O_RDONLY, 0, &error);
  if (fd < 0) {
    return false;
  }
  close(fd);
  return true;
}

// stat follows links, so a link to a device is kOther and a dangling one kMissing. Any other stat
// failure also counts as missing.
FileKind PosixFileSystem::KindOf(const std::string& name) {
  struct stat st;
  if (name.empty() || stat(name.c_str(), &st) != 0) {
    return FileKind::kMissing;
  }
  if (S_ISREG(st.st_mode)) {
    return FileKind::kRegular;
  }
  return S_ISDIR(st.st_mode) ? FileKind::kDirectory : FileKind::kOther;
}

std::optional<LocalTime> PosixFileSystem::LastWritten(const std::string& name) {
  struct stat st;
  tm local{};
  if (name.empty() || stat(name.c_str(), &st) != 0 ||
      localtime_r(&st.st_mtime, &local) == nullptr) {
    return std::nullopt;
  }
  return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                   local.tm_hour,        local.tm_min,     local.tm_sec};
}

bool PosixFileSystem::CanWrite(const std::string& name) {
  // Creating a file in a directory takes the right to search it as well.
  const int wanted = KindOf(name) == FileKind::kDirectory ? W_OK | X_OK : W_OK;
  // AT_EACCESS checks the effective user and group, as open does, instead of the real ones.
  return !name.empty() && faccessat(AT_FDCWD, name.c_str(), wanted, AT_EACCESS) == 0;
}

bool PosixFileSystem::ReadFile(const std::string& name, std::string* contents, std::string* error) {
  const int fd = OpenRegularFile(name, O_RDONLY, 0, error);
  if (fd < 0) {
    return false;
  }
  FdCloser closer(fd);
  uint64_t size = 0;
  return FileSizeOf(fd, name, &size, error) &&
         ReadFully(fd, 0, static_cast<size_t>(size), name, contents, error);
}

std::unique_ptr<InputFile> PosixFileSystem::OpenForReading(const std::string& name,
                                                           std::string* error) {
  const int fd = OpenRegularFile(name, O_RDONLY, 0, error);
  if (fd < 0) {
    return nullptr;
  }
  return std::make_unique<PosixInputFile>(fd, name);
}

bool PosixFileSystem::Append(const std::string& name, std::string_view data, std::string* error) {
  const auto deadline = std::chrono::steady_clock::now() + append_lock_wait_;
  for (;;) {
    // O_APPEND also for a log the sysop made append-only (chattr +a); under
    // the lock the end found is where each write lands.
    const int fd = OpenRegularFile(name, O_WRONLY | O_APPEND | O_CREAT, 0666, error);
    if (fd < 0) {
      return false;
    }
    FdCloser closer(fd);  // closing releases the lock
    const auto left = std::max(std::chrono::milliseconds(0),
                               std::chrono::duration_cast<std::chrono::milliseconds>(
                                   deadline - std::chrono::steady_clock::now()));
    if (!LockWithin(fd, F_WRLCK, left, name, error)) {
      return false;
    }
    // A copy renamed over the name while we waited: its turn.
    if (!IsFileNamed(fd, name)) {
      if (std::chrono::steady_clock::now() >= deadline) {
        *error = name + " was replaced again and again while it was to be appended to";
        return false;
      }
      continue;
    }
    uint64_t size = 0;
    if (!FileSizeOf(fd, name, &size, error) || !ReserveRoom(fd, size, data.size(), name, error)) {
      return false;
    }
    if (!WriteFully(fd, data, size, name, error)) {
      CutBack(fd, size, data.size());
      return false;
    }
    return true;
  }
}

bool PosixFileSystem::CreateWith(const std::string& name, std::string_view data, bool* existed,
                                 std::string* error) {
  *existed = false;
  RemoveStaleSiblings(name);
  std::string temp;
  const int fd = CreateSibling(name, &temp);
  if (fd < 0) {
    // Where no copy can be made, the file could not be created either.
    return FailWithErrno(error, "cannot create", name);
  }
  fchmod(fd, CreationMode());  // mkstemp made it private; give it the usual mode
  bool ok = WriteFully(fd, data, 0, name, error);
  close(fd);
  // Link fails when the name exists, where rename would replace it, so checking and creating are
  // one step.
  if (ok && link(temp.c_str(), name.c_str()) != 0) {
    *existed = errno == EEXIST;
    ok = FailWithErrno(error, "cannot create", name);
  }
  // After a successful link the file lives on under `name`; otherwise this removes its only name.
  unlink(temp.c_str());
  return ok;
}

bool PosixFileSystem::RewriteHead(const std::string& name, std::string_view head, Rewrite* how,
                                  std::string* error) {
  *how = Rewrite{};
  std::error_code ec;
  const std::string target = std::filesystem::canonical(name, ec).string();
  if (ec) {
    errno = ec.value();
    return FailWithErrno(error, "cannot find", name);
  }
  const int fd = OpenRegularFile(target, O_RDWR, 0, error);
  if (fd < 0) {
    return false;
  }
  FdCloser closer(fd);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    return FailWithErrno(error, "cannot stat", name);
  }
  if (static_cast<uint64_t>(st.st_size) < head.size()) {
    *error = name + " is shorter than " + std::to_string(head.size()) + " bytes";
    return false;
  }
  how->why_in_place = ReplaceByCopy(fd, st, target, head);
  if (how->why_in_place.empty()) {
    how->replaced = true;
    return true;
  }
  // In place, whole or not at all: what would stop the write part-way (the
  // file-size limit, a hole with no room to fill it) is found before the
  // first byte, and a write or flush that fails all the same is undone.
  if (!WithinFileSizeLimit(head.size(), name, error) ||
      !ReserveRoom(fd, 0, head.size(), name, error) || !WriteOver(fd, head, 0, name, error)) {
    *error += " (and no copy could replace it: " + how->why_in_place + ")";
    return false;
  }
  return true;
}

std::unique_ptr<RecordFile> PosixFileSystem::OpenRecordFile(const std::string& name,
                                                            std::string* error) {
  const int fd = OpenRegularFile(name, O_RDWR | O_CREAT, 0666, error);
  if (fd < 0) {
    return nullptr;
  }
  return std::make_unique<PosixRecordFile>(fd, name, true);
}

std::unique_ptr<RecordFile> PosixFileSystem::OpenForUpdate(const std::string& name,
                                                           std::string* error) {
  const int fd = OpenRegularFile(name, O_RDWR, 0, error);
  if (fd < 0) {
    return nullptr;
  }
  return std::make_unique<PosixRecordFile>(fd, name, false);
}

}  // namespace tornelle
