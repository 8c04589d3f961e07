// The operator's F2 shell in the real `tornelle` program, started as a board
// starts it without a terminal: the keys come through a pipe on standard
// input, and the shell must read none of them.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "end_to_end_fixture_test.h"

namespace tornelle {
namespace {

using ::testing::HasSubstr;

constexpr char kF2[] = {'\0', 0x3C};

// What the shell records about itself: where its input comes from, what it
// could read there, and where each of its descriptors leads.
constexpr char kShell[] =
    "#!/bin/sh\n"
    "readlink /proc/$$/fd/0 > shell.input\n"
    "head -c 8 > shell.read\n"
    "for fd in /proc/$$/fd/*; do readlink $fd; done > shell.fds\n"
    "echo done > shell.done\n";

// Where each descriptor this process hands to a child it starts leads.
std::set<std::string> PassedOnTargets() {
  std::set<std::string> targets;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    const int flags = fcntl(fd, F_GETFD);
    std::error_code ignored;
    if (flags >= 0 && !(flags & FD_CLOEXEC)) {
      targets.insert(std::filesystem::read_symlink(entry.path(), ignored).string());
    }
  }
  return targets;
}

class ShellEndToEndTest : public EndToEndTest {
 protected:
  bool WaitUntil(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) {
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
};

TEST_F(ShellEndToEndTest, F2WithoutATerminalReadsDevNullAndGetsNoneOfTheDoorsDescriptors) {
  WriteFile("EXITINFO.BBS", SampleCaller(0).Image());
  WriteFile("shell.sh", kShell);
  ASSERT_EQ(chmod(Path("shell.sh").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(Path("keys.fifo").c_str(), 0600), 0);
  setenv("COMSPEC", Path("shell.sh").c_str(), 1);
  const std::set<std::string> inherited = PassedOnTargets();

  // The operator: F2 at the menu with more keys behind it, and the end of
  // the keys once the shell is done.
  bool reached_menu = false, shell_done = false;
  std::thread operator_keys([&] {
    const int keys = open(Path("keys.fifo").c_str(), O_WRONLY | O_CLOEXEC);
    if (keys < 0) {
      return;
    }
    reached_menu = WaitUntil([&] {
      return ReadFile("door.out").find("Select a Phone Number or Option: ") != std::string::npos;
    });
    if (reached_menu) {
      const std::string typed = std::string(kF2, 2) + "leftover";
      shell_done = write(keys, typed.data(), typed.size()) == static_cast<ssize_t>(typed.size()) &&
                   WaitUntil([&] { return Exists("shell.done"); });
    }
    close(keys);
  });
  WriteConfig();
  const int code = RunTornelle({TORNELLE_BINARY}, "keys.fifo", "door.out");
  operator_keys.join();
  unsetenv("COMSPEC");

  ASSERT_TRUE(reached_menu);
  ASSERT_TRUE(shell_done) << ReadFile("door.out");
  EXPECT_EQ(code, 8) << "the end of the keys is a silent operator";
  EXPECT_EQ(ReadFile("shell.input"), "/dev/null\n");
  EXPECT_EQ(ReadFile("shell.read"), "");
  std::istringstream fds(ReadFile("shell.fds"));
  // The shell's own: its input, its output, its listing and its script.
  const std::set<std::string> own = {"/dev/null", Path("door.out"), Path("shell.fds"),
                                     Path("shell.sh")};
  for (std::string target; std::getline(fds, target);) {
    EXPECT_TRUE(own.count(target) || inherited.count(target))
        << target << " reached the shell from the door";
  }
  EXPECT_THAT(ReadFile("door.out"), HasSubstr("to return to Tornelle!"));
}

}  // namespace
}  // namespace tornelle
