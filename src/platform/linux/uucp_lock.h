// The UUCP lock files that Linux modem programs share: LCK..<device name>
// in the lock directory, holding the owner's pid as ten ASCII digits and a
// newline. The device name is the device's own path below /dev, its
// slashes turned into underscores (/dev/pts/3: LCK..pts_3), so every
// program that reaches the device, through whatever link, meets one lock. A lock held by a live
// process that is not one of the door's ancestors means the port is busy; a lock left by a dead
// process is taken over; the door removes only a lock it made itself.
#ifndef TORNELLE_PLATFORM_LINUX_UUCP_LOCK_H_
#define TORNELLE_PLATFORM_LINUX_UUCP_LOCK_H_

#include <sys/types.h>

#include <memory>
#include <string>

namespace tornelle {

inline constexpr char kDefaultLockDir[] = "/var/lock";

class UucpLock {
 public:
  enum class Outcome {
    kLocked,    ///< the door holds the lock now (its own or an ancestor's)
    kBusy,      ///< a live process that is no ancestor holds it
    kUnlocked,  ///< the lock directory cannot be used; go on without a lock
  };

  /// Tries to lock the device at `device_path`, the device's own path (see
  /// DevicePath). On kBusy `message` is "port busy: locked by pid N"; on
  /// kUnlocked it says why no lock could be taken. The returned lock (null
  /// unless kLocked) removes its file when destroyed, if the door made it.
  static std::unique_ptr<UucpLock> Acquire(const std::string& device_path,
                                           const std::string& lock_dir, Outcome* outcome,
                                           std::string* message);
  ~UucpLock();
  UucpLock(const UucpLock&) = delete;
  UucpLock& operator=(const UucpLock&) = delete;

  /// The lock file's path.
  const std::string& path() const { return path_; }
  /// True when the door made the file (and will remove it).
  bool owned() const { return owned_; }

  /// The device's own path: `path` with every symbolic link followed, or
  /// `path` as given when it cannot be resolved.
  static std::string DevicePath(const std::string& path);
  /// The lock file's name for a device's own path: LCK.. and the path below
  /// /dev with "_" for "/", or the last path component outside /dev.
  static std::string LockFileName(const std::string& device_path);
  /// The pid written in a lock file's text, or -1 when it holds none.
  static pid_t ParsePid(const std::string& text);
  /// The lock file's text for `pid`: ten digits right-aligned and a newline.
  static std::string FormatPid(pid_t pid);
  /// True when `pid` is this process or one of its ancestors.
  static bool IsSelfOrAncestor(pid_t pid);

 private:
  UucpLock(std::string path, bool owned) : path_(std::move(path)), owned_(owned) {}

  std::string path_;
  bool owned_;
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_LINUX_UUCP_LOCK_H_
