// The command lines of the real programs, from outside: what reaches
// standard output and standard error, and the exit code.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>
#include <string>
#include <utility>

#include "platform/testing/fake_platform.h"

namespace tornelle {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

#if defined(TORNELLE_BINARY) && defined(TORNELLE_SIM_BINARY)

// What one finished command left behind. The tests compare all three parts, so text that lands on
// the wrong stream is caught as well as a wrong code.
struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

class CommandLineEndToEnd : public ::testing::Test {
 protected:
  // Runs `program` with `arguments` (shell words) in the scratch directory.
  Outcome Run(const std::string& program, const std::string& arguments) const {
    // `arguments` stays outside the quotes so that the shell splits it into words: "--check
    // node.cfg" arrives as two. The empty standard input keeps a program that reads it from
    // waiting for a key. Both output files are relative to the scratch directory.
    const std::string command =
        "cd '" + dir_.path() + "' && '" + program + "' " + arguments + " </dev/null >out 2>err";
    // This is the shell's wait status, not yet an exit code: exit 13 has to be unpacked with
    // WEXITSTATUS. If the shell could not be started or was itself killed, `code` keeps -1, which
    // no exit code (0 to 255) can equal.
    const int status = system(command.c_str());
    Outcome outcome;
    if (WIFEXITED(status)) {
      outcome.code = WEXITSTATUS(status);
    }
    // Read only once the shell has returned, when the output is complete; the next Run in the same
    // test overwrites both files.
    outcome.out = dir_.Read("out");
    outcome.err = dir_.Read("err");
    return outcome;
  }

  // GoogleTest builds a new fixture for each test, so files written by one test are not found by
  // another.
  TempDir dir_;
};

TEST_F(CommandLineEndToEnd, DoorHelpAndVersionGoToStandardOutput) {
  for (const char* help : {"-h", "--help"}) {
    const Outcome outcome = Run(TORNELLE_BINARY, help);
    EXPECT_EQ(outcome.code, 0) << help;
    EXPECT_THAT(outcome.out, StartsWith("Usage: tornelle [CONFIGFILE]\n")) << help;
    EXPECT_EQ(outcome.err, "") << help;
  }
  for (const char* version : {"-V", "--version"}) {
    const Outcome outcome = Run(TORNELLE_BINARY, version);
    EXPECT_EQ(outcome.code, 0) << version;
    EXPECT_THAT(outcome.out, StartsWith(std::string("tornelle ") + TORNELLE_VERSION + "\n"));
    EXPECT_THAT(outcome.out, HasSubstr("MIT licence"));
  }
}

TEST_F(CommandLineEndToEnd, DoorRefusesAWrongOptionOnStandardErrorWithCode13) {
  const Outcome outcome = Run(TORNELLE_BINARY, "--chek");
  EXPECT_EQ(outcome.code, 13);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err,
            "tornelle: unrecognized option '--chek'; did you mean '--check'?\n"
            "Try 'tornelle --help' for more information.\n");
}

TEST_F(CommandLineEndToEnd, DoorChecksTheFileNamedAfterCheckAndTakesADashNameAfterTwoDashes) {
  // Run changes into this directory first, so the bare name on the command line finds the file.
  dir_.Write("node.cfg", "SYSOPNAME Jane Sysop\r\nPORTDEVICE none\r\n");
  const Outcome check = Run(TORNELLE_BINARY, "--check node.cfg");
  EXPECT_EQ(check.code, 1);  // the sample lacks much
  EXPECT_THAT(check.out, StartsWith("Settings read from node.cfg, as a run will use them:\n"));
  EXPECT_THAT(check.out, HasSubstr("\"Jane Sysop\""));

  // After "--" the word "-h" is a file name, and no such file was written: the door fails with 1
  // instead of printing its help with 0.
  const Outcome dash = Run(TORNELLE_BINARY, "-- -h");
  EXPECT_EQ(dash.code, 1);
  EXPECT_THAT(dash.out, HasSubstr("Could not open -h - aborting run."));
}

TEST_F(CommandLineEndToEnd, SimulatorHasHelpVersionAndGnuComplaints) {
  const Outcome help = Run(TORNELLE_SIM_BINARY, "--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_THAT(help.out, StartsWith("Usage: tornelle-sim --scenario FILE"));
  const Outcome version = Run(TORNELLE_SIM_BINARY, "-V");
  EXPECT_EQ(version.code, 0);
  EXPECT_THAT(version.out, StartsWith(std::string("tornelle-sim ") + TORNELLE_VERSION + "\n"));
  EXPECT_THAT(version.out, HasSubstr("MIT licence"));
  const Outcome wrong = Run(TORNELLE_SIM_BINARY, "--scenaro x.scn");
  EXPECT_EQ(wrong.code, 2);
  EXPECT_EQ(wrong.err,
            "tornelle-sim: unrecognized option '--scenaro'\n"
            "Try 'tornelle-sim --help' for more information.\n");
}

// The three programs and the package name one version: the one of
// debian/changelog, which the package build holds to CMakeLists.txt's.
TEST_F(CommandLineEndToEnd, TheProgramsAndThePackageNameOneVersion) {
  std::ifstream changelog(std::string(TORNELLE_SOURCE_DIR) + "/debian/changelog");
  std::string first;
  std::getline(changelog, first);
  // For a first line starting "tornelle (1.15)", `open` is 9 and `close` is 14, so four characters
  // from index 10 give "1.15".
  const size_t open = first.find('('), close = first.find(')');
  // An unreadable changelog leaves `first` empty and ends the test here, before substr.
  ASSERT_NE(close, std::string::npos) << first;
  const std::string version = first.substr(open + 1, close - open - 1);
  EXPECT_EQ(version, TORNELLE_VERSION);
  // std::pair deduces plain character pointers from the literals, so names of different lengths
  // still form one list type.
  for (const auto& [program, name] :
       {std::pair{TORNELLE_BINARY, "tornelle"}, std::pair{TORNELLE_SIM_BINARY, "tornelle-sim"},
        std::pair{TORNELLE_ADMIN_BINARY, "tornelle-admin"}}) {
    const Outcome outcome = Run(program, "--version");
    EXPECT_EQ(outcome.code, 0) << name;
    EXPECT_THAT(outcome.out, StartsWith(std::string(name) + " " + version + "\n")) << name;
  }
}

#endif  // TORNELLE_BINARY && TORNELLE_SIM_BINARY

}  // namespace
}  // namespace tornelle
