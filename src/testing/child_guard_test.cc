// The guard from outside: a guarded program that started a process in a
// session of its own (as a door is started) is killed with SIGKILL, as a
// CTest time-out kills it; the process must end too.
#include "testing/child_guard.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace tornelle {
namespace {

constexpr char kHelperVariable[] = "TORNELLE_CHILD_GUARD_HELPER";

// The guarded program: starts a sleeper, names it in the file the
// variable gives, and waits to be killed.
const bool kHelperStarted = [] {
  const char* pid_file = std::getenv(kHelperVariable);
  if (pid_file == nullptr) {
    return false;
  }
  char name[] = "tornelle_tests";
  char* argv[] = {name, nullptr};
  GuardChildren(argv);
  const pid_t sleeper = fork();
  if (sleeper == 0) {
    setsid();
    execlp("sleep", "sleep", "600", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::ofstream(std::string(pid_file) + ".new") << sleeper << "\n";
  std::filesystem::rename(std::string(pid_file) + ".new", pid_file);
  for (;;) {
    pause();
  }
}();

// Alive and not a zombie.
bool Running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pid_field, name, state;
  return stat >> pid_field >> name >> state && state != "Z" && state != "X";
}

TEST(ChildGuardTest, WhatAKilledProgramStartedEndsWithIt) {
  const std::string pid_file =
      ::testing::TempDir() + "tornelle_guard_" + std::to_string(getpid()) + ".pid";
  std::filesystem::remove(pid_file);
  const pid_t program = fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    // A program of its own, not one of this test's: without this test's mark.
    unsetenv(kChildGuardVariable);
    setenv(kHelperVariable, pid_file.c_str(), 1);
    execl("/proc/self/exe", "tornelle_tests", static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(pid_file) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_t sleeper = 0;
  std::ifstream(pid_file) >> sleeper;
  std::filesystem::remove(pid_file);
  ASSERT_GT(sleeper, 0) << "the guarded program did not start its sleeper";
  EXPECT_TRUE(Running(sleeper));

  kill(program, SIGKILL);
  waitpid(program, nullptr, 0);
  while (Running(sleeper) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(Running(sleeper)) << "the sleeper outlived the program that started it";
  if (Running(sleeper)) {
    kill(sleeper, SIGKILL);
  }
}

}  // namespace
}  // namespace tornelle
