// Why a device refused this process with "Permission denied", said so that
// the sysop can act on it: the board's user lacks the device's group
// (serial ports are usually group dialout), joined it after logging in, or
// the device admits no group at all.
#ifndef TORNELLE_PLATFORM_LINUX_DEVICE_ACCESS_H_
#define TORNELLE_PLATFORM_LINUX_DEVICE_ACCESS_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace tornelle {

/// The user a process runs as and its groups.
struct UserGroups {
  std::string user;           ///< the name, or the number when it has none
  std::vector<gid_t> now;     ///< the groups the process has
  std::vector<gid_t> listed;  ///< the groups the user database gives the user
};

/// The user and groups of this process.
UserGroups GroupsOfThisProcess();

/// What gives `who` access to the device `path`, in one sentence; empty
/// when the device cannot be looked at.
std::string AccessAdvice(const std::string& path, const UserGroups& who);

/// "cannot open PATH: REASON" for a failed open() with `error_number`, and
/// where access was denied, the advice for this process's user.
std::string OpenFailure(const std::string& path, int error_number);

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_LINUX_DEVICE_ACCESS_H_
