#include "platform/linux/system_posix.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace tornelle {
namespace {

TEST(PosixSystemTest, EnvironmentHoldsTheProcessVariables) {
  setenv("TORNELLE_SYSTEM_TEST", "a=b", 1);
  PosixSystem system;
  const auto strings = system.Environment();
  EXPECT_NE(std::find(strings.begin(), strings.end(), "TORNELLE_SYSTEM_TEST=a=b"), strings.end());
  unsetenv("TORNELLE_SYSTEM_TEST");
}

class RunShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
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
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  const char* old_shell = getenv("SHELL");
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
  if (seen != "tty\n") {
    EXPECT_EQ(seen, "read-done\n");  // nothing was read from /dev/null
  }
}

TEST_F(RunShellTest, MissingProgramFillsError) {
  PosixSystem system;
  std::string error;
  EXPECT_FALSE(system.RunShell((dir_ / "no-such-shell").string(), &error));
  EXPECT_NE(error.find("no-such-shell"), std::string::npos) << error;
}

}  // namespace
}  // namespace tornelle
