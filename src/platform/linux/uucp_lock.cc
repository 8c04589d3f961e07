#include "platform/linux/uucp_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

namespace tornelle {
namespace {

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WriteWhole(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t wrote = write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) {
      continue;
    }
    if (wrote <= 0) {
      return false;
    }
    done += static_cast<size_t>(wrote);
  }
  return true;
}

// Creates `path` holding our pid so that no other process can ever see it
// half written: the text goes into a private file first, which is then
// linked into place (link fails with EEXIST when a lock is there).
// Returns false with errno set.
bool CreateLockFile(const std::string& path, const std::string& dir) {
  std::string text = UucpLock::FormatPid(getpid());
  std::string temp = dir + "/LTMP." + std::to_string(getpid());
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    return false;
  }
  bool written = WriteWhole(fd, text);
  close(fd);
  if (!written) {
    unlink(temp.c_str());
    errno = EIO;
    return false;
  }
  int linked = link(temp.c_str(), path.c_str());
  int link_errno = errno;
  unlink(temp.c_str());
  if (linked == 0) {
    return true;
  }
  if (link_errno == EEXIST) {
    errno = EEXIST;
    return false;
  }
  // A file system without hard links: exclusive create is the next best.
  fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    return false;
  }
  written = WriteWhole(fd, text);
  close(fd);
  return written;
}

bool ProcessAlive(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

// The parent of `pid` from /proc/<pid>/stat, or -1. The command name in the
// second field may hold blanks and parentheses, so parse after the last ')'.
pid_t ParentOf(pid_t pid) {
  std::string stat = ReadWhole("/proc/" + std::to_string(pid) + "/stat");
  size_t close_paren = stat.rfind(')');
  if (close_paren == std::string::npos) {
    return -1;
  }
  char state = 0;
  long ppid = -1;
  if (std::sscanf(stat.c_str() + close_paren + 1, " %c %ld", &state, &ppid) != 2) {
    return -1;
  }
  return static_cast<pid_t>(ppid);
}

std::string Unlocked(const std::string& what, int error_number) {
  return "no UUCP lock taken: " + what + ": " + std::strerror(error_number);
}

}  // namespace

std::string UucpLock::DevicePath(const std::string& path) {
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::canonical(path, error);
  return error ? path : resolved.string();
}

std::string UucpLock::LockFileName(const std::string& device_path) {
  constexpr std::string_view kDevDir = "/dev/";
  std::string name;
  if (device_path.starts_with(kDevDir) && device_path.size() > kDevDir.size()) {
    name = device_path.substr(kDevDir.size());
    std::replace(name.begin(), name.end(), '/', '_');
  } else {
    size_t slash = device_path.find_last_of('/');
    name = slash == std::string::npos ? device_path : device_path.substr(slash + 1);
  }
  return "LCK.." + name;
}

pid_t UucpLock::ParsePid(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
    ++i;
  }
  long pid = 0;
  size_t digits = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
    pid = pid * 10 + (text[i] - '0');
    if (pid > 0x7fffffffL) {
      return -1;
    }
  }
  if (digits == 0 || pid <= 0) {
    return -1;
  }
  return static_cast<pid_t>(pid);
}

std::string UucpLock::FormatPid(pid_t pid) {
  char text[16];
  std::snprintf(text, sizeof text, "%10ld\n", static_cast<long>(pid));
  return text;
}

bool UucpLock::IsSelfOrAncestor(pid_t pid) {
  pid_t walk = getpid();
  for (int depth = 0; depth < 4096 && walk > 0; ++depth) {
    if (walk == pid) {
      return true;
    }
    if (walk == 1) {
      break;
    }
    walk = ParentOf(walk);
  }
  return false;
}

std::unique_ptr<UucpLock> UucpLock::Acquire(const std::string& device_path,
                                            const std::string& lock_dir, Outcome* outcome,
                                            std::string* message) {
  message->clear();
  if (access(lock_dir.c_str(), W_OK) != 0) {
    *outcome = Outcome::kUnlocked;
    *message = Unlocked(lock_dir, errno);
    return nullptr;
  }
  std::string path = lock_dir + "/" + LockFileName(device_path);
  // A stale lock is removed and the race for the new one run again; twice
  // is enough unless someone keeps leaving dead locks behind.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (CreateLockFile(path, lock_dir)) {
      *outcome = Outcome::kLocked;
      return std::unique_ptr<UucpLock>(new UucpLock(path, true));
    }
    if (errno != EEXIST) {
      *outcome = Outcome::kUnlocked;
      *message = Unlocked(path, errno);
      return nullptr;
    }
    pid_t holder = ParsePid(ReadWhole(path));
    if (holder > 0 && IsSelfOrAncestor(holder)) {
      *outcome = Outcome::kLocked;
      return std::unique_ptr<UucpLock>(new UucpLock(path, false));
    }
    if (holder > 0 && ProcessAlive(holder)) {
      *outcome = Outcome::kBusy;
      *message = "port busy: locked by pid " + std::to_string(holder);
      return nullptr;
    }
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
      *outcome = Outcome::kUnlocked;
      *message = Unlocked("cannot remove stale " + path, errno);
      return nullptr;
    }
  }
  *outcome = Outcome::kUnlocked;
  *message = Unlocked(path, EAGAIN);
  return nullptr;
}

UucpLock::~UucpLock() {
  // Remove the file only while it still names us: a lock that was broken
  // and retaken by someone else is theirs.
  if (owned_ && ParsePid(ReadWhole(path_)) == getpid()) {
    unlink(path_.c_str());
  }
}

}  // namespace tornelle
