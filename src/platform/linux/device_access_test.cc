/*
 * Tests the advice on a temporary file, with expected sentences built from that file's real owner
 * and group. AccessAdvice is given invented users, so every outcome can be reached without
 * changing the account that runs the tests. OpenFailure gets its error numbers directly and no
 * open() has to fail. GroupsOfThisProcess is the one call checked against the real process.
 */
#include "platform/linux/device_access.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/testing/fake_platform.h"

namespace tornelle {
namespace {

// A file standing in for the device: its owner and group are this
// process's, so that the advice can be checked by any user.
class DeviceAccessTest : public ::testing::Test {
 protected:
  DeviceAccessTest() {
    dir.Write("ttyUSB0", "");
    struct stat st;
    stat(device.c_str(), &st);
    gid = st.st_gid;
    // Falls back to the number as the code under test does, so the texts also agree where the
    // group has no name.
    group = getgrgid(gid) != nullptr ? getgrgid(gid)->gr_name : std::to_string(gid);
    owner =
        getpwuid(st.st_uid) != nullptr ? getpwuid(st.st_uid)->pw_name : std::to_string(st.st_uid);
  }

  TempDir dir;
  // Must stay below dir, since members are initialised in the order they are declared.
  const std::string device = dir.Path("ttyUSB0");
  gid_t gid = 0;
  std::string group, owner;
};

TEST_F(DeviceAccessTest, AdviceFollowsTheDevicesGroupAndTheUsersGroups) {
  struct Case {
    const char* what;
    mode_t mode;
    UserGroups who;
    std::string advice;
  };
  const std::string user = "the board's user (bbs)";
  for (const Case& c : {
           Case{"not in the group",
                0660,
                {"bbs", {100}, {100}},
                user + " needs the group " + group + " of " + device + ": sudo usermod -aG " +
                    group + " bbs, then log in again"},
           Case{"joined since logging in",
                0660,
                {"bbs", {100}, {100, gid}},
                user + " joined the group " + group + " of " + device +
                    " after logging in: log in again, or restart the board"},
           Case{"in the group already",
                0660,
                {"bbs", {gid}, {gid}},
                user + " has the group " + group + " of " + device +
                    " and is refused all the same: an access list or a security module stands "
                    "in the way"},
           Case{"no group access",
                0600,
                {"bbs", {gid}, {gid}},
                device + " (owner " + owner + ", group " + group +
                    ", mode 0600) admits no group, so only its owner may open it; a serial port "
                    "is usually group dialout, mode 0660"},
       }) {
    SCOPED_TRACE(c.what);
    // The cases share one file, so each sets its own mode. The last one holds the group and still
    // gets the mode's answer, which shows that the mode is checked first.
    ASSERT_EQ(chmod(device.c_str(), c.mode), 0);
    EXPECT_EQ(AccessAdvice(device, c.who), c.advice);
  }
  EXPECT_EQ(AccessAdvice(dir.Path("gone"), {"bbs", {}, {}}), "");
}

TEST_F(DeviceAccessTest, OnlyARefusalGetsAdvice) {
  EXPECT_EQ(OpenFailure(dir.Path("gone"), ENOENT),
            "cannot open " + dir.Path("gone") + ": No such file or directory");
  // This file exists and could be described, so it is the error number alone that keeps the advice
  // out.
  EXPECT_EQ(OpenFailure(device, EBUSY), "cannot open " + device + ": Device or resource busy");
  ASSERT_EQ(chmod(device.c_str(), 0660), 0);
  // Which advice follows depends on the account running the test. With mode 0660 each possible
  // sentence names the group "of" the device, so only that part and the fixed beginning are
  // compared.
  const std::string refused = OpenFailure(device, EACCES);
  EXPECT_EQ(refused.rfind("cannot open " + device + ": Permission denied; ", 0), 0u) << refused;
  EXPECT_NE(refused.find(" of " + device), std::string::npos) << refused;
}

TEST_F(DeviceAccessTest, ThisProcessHasItsOwnGroups) {
  const UserGroups who = GroupsOfThisProcess();
  EXPECT_FALSE(who.user.empty());
  ASSERT_FALSE(who.now.empty());
  // The effective group is put in before the supplementary ones.
  EXPECT_EQ(who.now.front(), getegid());
}

}  // namespace
}  // namespace tornelle
