#include "platform/linux/system_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tornelle {
namespace {

TEST(PosixSystemTest, EnvironmentHoldsTheProcessVariables) {
  setenv("TORNELLE_SYSTEM_TEST", "a=b", 1);
  PosixSystem system;
  const auto strings = system.Environment();
  // The value holds a "=" itself, so the entry must come through whole, not split.
  EXPECT_NE(std::find(strings.begin(), strings.end(), "TORNELLE_SYSTEM_TEST=a=b"), strings.end());
  unsetenv("TORNELLE_SYSTEM_TEST");
}

class RunShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests running at the same time out of each other's files.
    dir_ = std::filesystem::temp_directory_path() /
           ("tornelle-shell-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path dir_;
};

TEST_F(RunShellTest, RunsACommandLineAndWaitsForIt) {
  PosixSystem system;
  std::string error;
  const auto out = dir_ / "out";
  // The blanks make RunShell pass this to /bin/sh, which does the redirection.
  ASSERT_TRUE(system.RunShell("echo done > " + out.string(), &error)) << error;
  EXPECT_EQ(Slurp(out), "done\n");
}

TEST_F(RunShellTest, EmptyCommandRunsTheShellOfShellWithInputFromNullWithoutATerminal) {
  const auto script = dir_ / "shell.sh";
  const auto out = dir_ / "out";
  {
    std::ofstream s(script);
    s << "#!/bin/sh\nif [ -t 0 ]; then echo tty; else cat; echo read-done; fi > " << out.string()
      << "\n";
  }
  // A path without blanks is executed directly, not read by a shell, so the script needs the
  // execute permission.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  const char* old_shell = getenv("SHELL");
  // A copy, since the setenv below may invalidate the pointer getenv returned.
  const std::string saved = old_shell ? old_shell : "";
  setenv("SHELL", script.c_str(), 1);
  PosixSystem system;
  std::string error;
  const bool started = system.RunShell("", &error);
  if (old_shell) {
    setenv("SHELL", saved.c_str(), 1);
  } else {
    unsetenv("SHELL");
  }
  ASSERT_TRUE(started) << error;
  const std::string seen = Slurp(out);
  // Run from a terminal, the script keeps it as input and says "tty", which is right too.
  // Otherwise cat copies nothing and only "read-done" is left.
  if (seen != "tty\n") {
    EXPECT_EQ(seen, "read-done\n");  // nothing was read from /dev/null
  }
}

// Without SHELL, or with it empty, the empty command runs /bin/sh. In a
// child, whose environment and input (no terminal: the shell reads end of
// file and ends) are its own.
TEST_F(RunShellTest, WithoutAShellVariableTheEmptyCommandRunsBinSh) {
  for (const char* shell : {static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(shell == nullptr ? "SHELL unset" : "SHELL empty");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int null = open("/dev/null", O_RDONLY);
      dup2(null, STDIN_FILENO);
      shell == nullptr ? unsetenv("SHELL") : setenv("SHELL", shell, 1);
      PosixSystem system;
      std::string error;
      _exit(system.RunShell("", &error) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

// The descriptors this process has open and passes on to a program it
// starts (those without close-on-exec).
std::vector<int> OpenDescriptors(bool inherited_only) {
  std::vector<int> fds;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    // The iterator's own descriptor is listed too. It takes the lowest free number, so two calls
    // with the same descriptors open give equal lists.
    const int flags = fcntl(fd, F_GETFD);
    if (flags >= 0 && (!inherited_only || !(flags & FD_CLOEXEC))) {
      fds.push_back(fd);
    }
  }
  // The directory promises no order, and both the comparison and std::includes need one.
  std::sort(fds.begin(), fds.end());
  return fds;
}

TEST_F(RunShellTest, WithoutATerminalTheProgramReadsDevNullAndTheKeysStay) {
  int keys[2];
  ASSERT_EQ(pipe(keys), 0);
  // These four bytes play the typed keys; a pipe is no terminal, so the child must switch to
  // /dev/null.
  ASSERT_EQ(write(keys[1], "keys", 4), 4);
  const int saved_input = dup(STDIN_FILENO);
  ASSERT_GE(saved_input, 0);
  ASSERT_EQ(dup2(keys[0], STDIN_FILENO), STDIN_FILENO);
  PosixSystem system;
  std::string error;
  // readlink shows what the shell has as input, then head tries to take four bytes, which would be
  // "keys" if the pipe were still there.
  const bool started = system.RunShell("readlink /proc/$$/fd/0 > " + (dir_ / "input").string() +
                                           "; head -c 4 > " + (dir_ / "read").string(),
                                       &error);
  dup2(saved_input, STDIN_FILENO);
  close(saved_input);
  ASSERT_TRUE(started) << error;
  EXPECT_EQ(Slurp(dir_ / "input"), "/dev/null\n");
  EXPECT_EQ(Slurp(dir_ / "read"), "");
  // With the last writing end closed, the read below returns 0 instead of blocking if the keys are
  // gone.
  close(keys[1]);
  // Zeroed and longer than the four bytes, so the text ends in a null for the comparison.
  char left[8] = {};
  EXPECT_EQ(read(keys[0], left, sizeof left), 4);
  EXPECT_STREQ(left, "keys") << "the door's keys stay for the door";
  close(keys[0]);
}

// The program gets only what the door passes on anyway, not the pipe that
// reports a failed start, and the door is left with what it had. The
// program lists its descriptors on its standard output, which is a file
// here, so that no redirection of the shell's adds one of its own.
TEST_F(RunShellTest, NoDescriptorIsLeftOpenOrHandedToTheProgram) {
  // Close-on-exec keeps this descriptor from the program; the copy dup2 makes on standard output
  // does not inherit the flag and is passed on.
  const int listing = open((dir_ / "fds").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(listing, 0);
  const int saved_output = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  ASSERT_GE(saved_output, 0);
  ASSERT_EQ(dup2(listing, STDOUT_FILENO), STDOUT_FILENO);
  // Taken after the redirection, so listing and saved_output count on both sides of the
  // comparison.
  const std::vector<int> before = OpenDescriptors(false);
  const std::vector<int> passed_on = OpenDescriptors(true);
  PosixSystem system;
  std::string error;
  // The closing "true" keeps the shell from replacing itself with ls, whose own descriptor for the
  // directory would then show up under $$.
  const bool started = system.RunShell("ls /proc/$$/fd; true", &error);
  const std::vector<int> after = OpenDescriptors(false);
  dup2(saved_output, STDOUT_FILENO);
  close(saved_output);
  close(listing);
  ASSERT_TRUE(started) << error;
  EXPECT_EQ(after, before);
  std::vector<int> in_child;
  std::istringstream listed(Slurp(dir_ / "fds"));
  for (int fd; listed >> fd;) {
    in_child.push_back(fd);
  }
  std::sort(in_child.begin(), in_child.end());
  // std::includes accepts an empty list, so a listing that failed must be caught here.
  EXPECT_FALSE(in_child.empty());
  EXPECT_TRUE(std::includes(passed_on.begin(), passed_on.end(), in_child.begin(), in_child.end()))
      << "the program has descriptors the door did not pass on: " << Slurp(dir_ / "fds");

  // A new baseline, because listing and saved_output have been closed since the first.
  const std::vector<int> now = OpenDescriptors(false);
  EXPECT_FALSE(system.RunShell((dir_ / "no-such-shell").string(), &error));
  EXPECT_EQ(OpenDescriptors(false), now) << "a failed start leaves nothing open either";
}

TEST_F(RunShellTest, MissingProgramFillsError) {
  PosixSystem system;
  std::string error;
  // The fork succeeds and exec fails in the child, so the error has to come back through the
  // report pipe.
  EXPECT_FALSE(system.RunShell((dir_ / "no-such-shell").string(), &error));
  EXPECT_NE(error.find("no-such-shell"), std::string::npos) << error;
}

void Caught(int) {}

// The shell gets the default of every signal the door ignores or catches
// for itself; one the board ignores stays ignored. Seen by the shell
// itself, in its /proc status; in a child that sets the door's signals.
TEST_F(RunShellTest, TheShellGetsTheDefaultSignalsButWhatTheBoardIgnores) {
  const auto script = dir_ / "signals.sh";
  const auto out = dir_ / "out";
  std::ofstream(script) << "#!/bin/sh\ngrep '^SigIgn' /proc/$$/status > " << out.string() << "\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int number : {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ, SIGHUP}) {
      signal(number, SIG_IGN);  // SIGHUP: as a board may start the door
    }
    signal(SIGTERM, Caught);
    PosixSystem system;
    std::string error;
    _exit(system.RunShell(script.string(), &error) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::istringstream lines(Slurp(out));
  std::string name, mask;
  ASSERT_TRUE(lines >> name >> mask);
  const unsigned long long ignored = std::stoull(mask, nullptr, 16);
  const auto bit = [](int number) { return 1ULL << (number - 1); };
  for (int number : {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ, SIGTERM}) {
    EXPECT_EQ(ignored & bit(number), 0u) << strsignal(number) << " is ignored in the shell";
  }
  EXPECT_NE(ignored & bit(SIGHUP), 0u) << "the board's ignored SIGHUP was given back";
}

}  // namespace
}  // namespace tornelle
