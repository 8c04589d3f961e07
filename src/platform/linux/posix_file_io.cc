#include "platform/linux/posix_file_io.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

namespace tornelle {
namespace {

// A single read or write of Linux moves at most 2 GiB - 4 KiB; asking for
// less each time keeps the loops' arithmetic small.
constexpr size_t kLargestTransfer = size_t{1} << 30;
// The tail of a file is copied through a buffer of this size.
constexpr size_t kCopyBlock = size_t{1} << 20;

std::string KindText(mode_t mode) {
  if (S_ISDIR(mode)) {
    return "a directory";
  }
  if (S_ISFIFO(mode)) {
    return "a FIFO";
  }
  if (S_ISCHR(mode) || S_ISBLK(mode)) {
    return "a device";
  }
  if (S_ISSOCK(mode)) {
    return "a socket";
  }
  return "not a file";
}

bool RefuseIrregular(mode_t mode, const std::string& name, std::string* error) {
  errno = S_ISDIR(mode) ? EISDIR : EINVAL;
  *error = "cannot open " + name + ": it is " + KindText(mode) + ", not a regular file";
  return false;
}

flock WholeFile(short type) {
  flock lock{};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;  // l_start 0 and l_len 0: the whole file, however it grows
}

}  // namespace

FdCloser::~FdCloser() {
  if (fd_ >= 0) {
    close(fd_);
  }
}

bool FailWithErrno(std::string* error, const std::string& what, const std::string& name) {
  *error = what + " " + name + ": " + std::strerror(errno);
  return false;
}

int OpenRegularFile(const std::string& name, int flags, mode_t mode, std::string* error) {
  // A look first, so that a FIFO or a device is not even opened.
  struct stat st;
  if (stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    RefuseIrregular(st.st_mode, name, error);
    return -1;
  }
  const int fd = open(name.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) {
    FailWithErrno(error, "cannot open", name);
    return -1;
  }
  // It may have been put there since the look.
  if (fstat(fd, &st) != 0) {
    FailWithErrno(error, "cannot stat", name);
    close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    RefuseIrregular(st.st_mode, name, error);
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool IsFileNamed(int fd, const std::string& name) {
  struct stat open_file;
  struct stat named;
  return fstat(fd, &open_file) == 0 && stat(name.c_str(), &named) == 0 &&
         open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

bool FileSizeOf(int fd, const std::string& name, uint64_t* size, std::string* error) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    return FailWithErrno(error, "cannot stat", name);
  }
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

bool ReadFully(int fd, uint64_t offset, size_t length, const std::string& name, std::string* data,
               std::string* error) {
  // A buffer handed in again at the same length is reused as it is: a scan
  // of a long file in blocks does not clear every block before reading it.
  // One that must grow grows only as far as the file goes: a short file
  // read in large blocks does not fill a whole block's memory. (Files of
  // /proc report no size and are read as far as they go.)
  struct stat file;
  if (data->size() < length && fstat(fd, &file) == 0 && S_ISREG(file.st_mode) &&
      file.st_size > 0) {
    const uint64_t size = static_cast<uint64_t>(file.st_size);
    length = static_cast<size_t>(std::min<uint64_t>(length, size > offset ? size - offset : 0));
  }
  data->resize(length);
  size_t done = 0;
  while (done < length) {
    const ssize_t n = pread(fd, data->data() + done, std::min(length - done, kLargestTransfer),
                            static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      data->clear();
      return FailWithErrno(error, "cannot read", name);
    }
    if (n == 0) {
      break;
    }
    done += static_cast<size_t>(n);
  }
  data->resize(done);
  return true;
}

bool WriteFully(int fd, std::string_view data, uint64_t offset, const std::string& name,
                std::string* error, size_t* written) {
  size_t done = 0;
  const auto fail = [&] {
    if (written != nullptr) {
      *written = done;
    }
    return FailWithErrno(error, "cannot write", name);
  };
  while (done < data.size()) {
    const ssize_t n = pwrite(fd, data.data() + done, std::min(data.size() - done, kLargestTransfer),
                             static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return fail();
    }
    if (n == 0) {
      errno = ENOSPC;
      return fail();
    }
    done += static_cast<size_t>(n);
  }
  if (written != nullptr) {
    *written = done;
  }
  return true;
}

bool WriteOver(int fd, std::string_view data, uint64_t offset, const std::string& name,
               std::string* error) {
  std::string saved;
  if (!ReadFully(fd, offset, data.size(), name, &saved, error)) {
    return false;
  }
  if (saved.size() < data.size()) {
    *error = name + " is shorter than the " + std::to_string(data.size()) + " bytes to write over";
    return false;
  }
  size_t written = 0;
  if (WriteFully(fd, data, offset, name, error, &written)) {
    if (fsync(fd) == 0) {
      return true;
    }
    FailWithErrno(error, "cannot flush", name);
  }
  // What went in is taken out again. A flush of that may fail as well, but
  // whoever reads the file then reads the old bytes.
  std::string why;
  if (WriteFully(fd, std::string_view(saved).substr(0, written), offset, name, &why)) {
    fsync(fd);
    *error += "; the bytes written were put back as they were";
  } else {
    *error += "; the bytes written could not be put back: " + why;
  }
  return false;
}

bool WithinFileSizeLimit(uint64_t end, const std::string& name, std::string* error) {
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      end <= limit.rlim_cur) {
    return true;
  }
  *error = "cannot write " + name + ": " + std::to_string(end) +
           " bytes reach beyond the file-size limit (ulimit -f) of " +
           std::to_string(limit.rlim_cur) + " bytes";
  return false;
}

bool ReserveRoom(int fd, uint64_t offset, uint64_t length, const std::string& name,
                 std::string* error) {
  if (length == 0) {
    return true;
  }
  for (;;) {
    if (fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                  static_cast<off_t>(length)) == 0) {
      return true;
    }
    if (errno == EINTR) {
      continue;
    }
    // No reservation on this file system: a short write is cut back instead.
    if (errno == EOPNOTSUPP || errno == ENOSYS) {
      return true;
    }
    return FailWithErrno(error, "no room in", name);
  }
}

void CutBack(int fd, uint64_t size, uint64_t reserved_length) {
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
    return;
  }
  // Blocks reserved beyond the end are not always given up by a truncation
  // to the same size.
  if (reserved_length > 0) {
    fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(size),
              static_cast<off_t>(reserved_length));
  }
}

bool TryLockOnce(int fd, short type, bool* held_elsewhere, const std::string& name,
                 std::string* error) {
  *held_elsewhere = false;
  flock lock = WholeFile(type);
  while (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    if (errno == EAGAIN || errno == EACCES) {
      *held_elsewhere = true;
      return false;
    }
    if (errno != EINTR) {
      return FailWithErrno(error, "cannot lock", name);
    }
  }
  return true;
}

bool LockWithin(int fd, short type, std::chrono::milliseconds wait, const std::string& name,
                std::string* error) {
  constexpr auto kPoll = std::chrono::milliseconds(10);
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    flock lock = WholeFile(type);
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) {
      return true;
    }
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
      return FailWithErrno(error, "cannot lock", name);
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      *error = name + " is locked by another node for longer than " + std::to_string(wait.count()) +
               " ms";
      return false;
    }
    std::this_thread::sleep_for(kPoll);
  }
}

void UnlockFile(int fd) {
  flock lock = WholeFile(F_UNLCK);
  fcntl(fd, F_OFD_SETLK, &lock);
}

bool CopyRange(int in, int out, uint64_t from, uint64_t size, const std::string& name,
               std::string* error) {
  // No larger than what there is to copy: a drop file's tail is a few
  // hundred bytes, and a buffer is touched in full when it is made.
  const uint64_t most = size > from ? size - from : 0;
  std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(kCopyBlock, most)));
  uint64_t pos = from;
  while (pos < size) {
    // The next stretch of data and the hole after it; a file system that
    // cannot tell holes from data gives one stretch up to the end.
    off_t data = lseek(in, static_cast<off_t>(pos), SEEK_DATA);
    if (data < 0 && errno == ENXIO) {
      break;  // nothing but a hole up to the end
    }
    off_t hole = data < 0 ? -1 : lseek(in, data, SEEK_HOLE);
    if (data < 0 || hole < 0) {
      data = static_cast<off_t>(pos);
      hole = static_cast<off_t>(size);
    }
    const uint64_t end = std::min(static_cast<uint64_t>(hole), size);
    for (pos = static_cast<uint64_t>(data); pos < end;) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(end - pos, buffer.size()));
      const ssize_t n = pread(in, buffer.data(), want, static_cast<off_t>(pos));
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n <= 0) {
        if (n == 0) {
          errno = EIO;  // shorter than it was a moment ago
        }
        return FailWithErrno(error, "cannot read", name);
      }
      if (!WriteFully(out, std::string_view(buffer.data(), static_cast<size_t>(n)), pos, name,
                      error)) {
        return false;
      }
      pos += static_cast<uint64_t>(n);
    }
  }
  if (ftruncate(out, static_cast<off_t>(size)) != 0) {
    return FailWithErrno(error, "cannot extend the copy of", name);
  }
  return true;
}

}  // namespace tornelle
