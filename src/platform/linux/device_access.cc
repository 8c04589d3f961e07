/*
 * Explains a failed open() of a device in words the user can act on. OpenFailure starts from the
 * error number and, only for a refusal, collects this process's groups and hands them to
 * AccessAdvice. That function sets them against the owner, group and mode that stat reports, and
 * returns the first explanation that fits. It gets the user as an argument, so it can be asked
 * about a user other than the running one.
 */
#include "platform/linux/device_access.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tornelle {
namespace {

std::string GroupName(gid_t gid) {
  const group* entry = getgrgid(gid);
  return entry != nullptr ? entry->gr_name : std::to_string(gid);
}

std::string UserName(uid_t uid) {
  const passwd* entry = getpwuid(uid);
  return entry != nullptr ? entry->pw_name : std::to_string(uid);
}

bool Holds(const std::vector<gid_t>& groups, gid_t gid) {
  return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

// The mask leaves at most 07777, so four digits and the closing zero fit in the buffer.
std::string Mode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

UserGroups GroupsOfThisProcess() {
  UserGroups who;
  const uid_t uid = geteuid();
  who.user = UserName(uid);
  // The effective group is added separately because getgroups may leave it out; a duplicate does
  // no harm to a search.
  who.now.push_back(getegid());
  const int count = getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> groups(static_cast<size_t>(count));
    if (getgroups(count, groups.data()) == count) {
      who.now.insert(who.now.end(), groups.begin(), groups.end());
    }
  }
  if (const passwd* entry = getpwuid(uid)) {
    // Goes in as the room available and comes out as the number of groups: with 70 groups the
    // first call fails and the second has room.
    int listed = 64;
    std::vector<gid_t> groups(static_cast<size_t>(listed));
    if (getgrouplist(entry->pw_name, entry->pw_gid, groups.data(), &listed) < 0) {
      groups.resize(static_cast<size_t>(listed));
      getgrouplist(entry->pw_name, entry->pw_gid, groups.data(), &listed);
    }
    // Unused slots hold 0, root's group, and would pass for a membership.
    groups.resize(static_cast<size_t>(std::max(listed, 0)));
    who.listed = groups;
  }
  return who;
}

std::string AccessAdvice(const std::string& path, const UserGroups& who) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    return "";
  }
  const std::string group = GroupName(st.st_gid);
  const std::string board_user = "the board's user (" + who.user + ")";
  // Both bits are required, so 0640 ends here just as 0600 does.
  if ((st.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP)) {
    return path + " (owner " + UserName(st.st_uid) + ", group " + group + ", mode " +
           Mode(st.st_mode) + ") admits no group, so only its owner may open it; a serial " +
           "port is usually group dialout, mode 0660";
  }
  if (Holds(who.now, st.st_gid)) {
    return board_user + " has the group " + group + " of " + path +
           " and is refused all the same: an access list or a security module stands in the way";
  }
  if (Holds(who.listed, st.st_gid)) {
    return board_user + " joined the group " + group + " of " + path +
           " after logging in: log in again, or restart the board";
  }
  return board_user + " needs the group " + group + " of " + path + ": sudo usermod -aG " + group +
         " " + who.user + ", then log in again";
}

std::string OpenFailure(const std::string& path, int error_number) {
  std::string text = "cannot open " + path + ": " + std::strerror(error_number);
  if (error_number == EACCES || error_number == EPERM) {
    const std::string advice = AccessAdvice(path, GroupsOfThisProcess());
    if (!advice.empty()) {
      text += "; " + advice;
    }
  }
  return text;
}

}  // namespace tornelle
