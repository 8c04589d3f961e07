// The first call of a new user, from outside: the README's commands, run as
// they stand in a fresh directory, against the example node the package
// ships (examples/node) and the real programs; then what tornelle-admin
// makes of the files the call left, and a second and third call.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/testing/fake_platform.h"

#if !defined(TORNELLE_BINARY) || !defined(TORNELLE_SIM_BINARY) || !defined(TORNELLE_ADMIN_BINARY)
#error "the example node's test needs the three programs"
#endif

namespace tornelle {
namespace {

using ::testing::HasSubstr;

std::string SourceFile(const std::string& name) {
  std::ifstream in(std::string(TORNELLE_SOURCE_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The shell lines of the README's first call, with the example node taken
// from the source tree in place of the installed one.
std::string FirstCallLines() {
  const std::string readme = SourceFile("README.md");
  const size_t marker = readme.find("<!-- first call:");
  const size_t start = readme.find("```sh\n", marker);
  const size_t end = readme.find("```\n", start + 6);
  if (marker == std::string::npos || start == std::string::npos || end == std::string::npos) {
    return "";
  }
  std::string lines = readme.substr(start + 6, end - start - 6);
  const std::string installed = "/usr/share/doc/tornelle/examples/node";
  const size_t at = lines.find(installed);
  if (at != std::string::npos) {
    lines.replace(at, installed.size(), std::string(TORNELLE_SOURCE_DIR) + "/examples/node");
  }
  return lines;
}

class ExampleNodeTest : public ::testing::Test {
 protected:
  // Runs `script` with sh in `where`, the three programs first on the PATH;
  // gives what it printed, both streams, and sets `code`.
  std::string Shell(const std::string& script, const std::string& where, int* code) {
    dir.Write("script.sh", script);
    const std::string programs = std::filesystem::path(TORNELLE_BINARY).parent_path().string();
    const std::string command = "cd '" + where + "' && PATH='" + programs +
                                "':\"$PATH\" timeout 90 sh '" + dir.Path("script.sh") +
                                "' </dev/null >'" + dir.Path("script.out") + "' 2>&1";
    const int status = system(command.c_str());
    *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return dir.Read("script.out");
  }

  TempDir dir;
};

TEST_F(ExampleNodeTest, TheReadmesFirstCallValidatesAndTheAdminToolFollowsIt) {
  const std::string lines = FirstCallLines();
  ASSERT_THAT(lines, HasSubstr("tornelle-admin dropfile new EXITINFO.BBS")) << lines;
  int code = -1;
  std::string out = Shell(lines, dir.path(), &code);
  ASSERT_EQ(code, 0) << out;
  EXPECT_THAT(out, HasSubstr("Wrote the drop file EXITINFO.BBS"));
  EXPECT_THAT(out, HasSubstr("No problems found."));
  EXPECT_THAT(out, HasSubstr("door exit code 0")) << out;
  const std::string node = dir.Path("trial");
  EXPECT_THAT(dir.Read("trial/tornelle.log"), HasSubstr(" - VALIDATED     - Test Caller at "));

  const std::string admin = "tornelle-admin ";
  out = Shell(admin + "dropfile show EXITINFO.BBS && " + admin + "numbers list tnusers.dat", node,
              &code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_THAT(out, HasSubstr("  security level  20\n"));
  EXPECT_THAT(out, HasSubstr("flags           10000000,"));
  EXPECT_THAT(out, HasSubstr("tnusers.dat: 1 record\n"));
  EXPECT_THAT(out, HasSubstr("Test Caller"));
  for (const char* form : {"555-1234", "5551234", "'(555) 1234'"}) {
    Shell(admin + "numbers find tnusers.dat " + form, node, &code);
    EXPECT_EQ(code, 0) << form;
  }

  // The same caller again: the number is on file. Once it is removed, the
  // caller validates again.
  const std::string again = lines.substr(lines.find("rm -f sim.port"));
  out = Shell(again, node, &code);
  EXPECT_THAT(out, HasSubstr("door exit code 4")) << out;
  out = Shell(admin + "numbers remove tnusers.dat 555-1234", node, &code);
  EXPECT_EQ(code, 0) << out;
  out = Shell(again, node, &code);
  EXPECT_THAT(out, HasSubstr("door exit code 0")) << out;

  out = Shell(admin + "log report --csv tornelle.log", node, &code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_THAT(out, HasSubstr(",VALIDATED,+,0,2\n")) << out;
  EXPECT_THAT(out, HasSubstr(",PHONE DUPE,#,4,1\n")) << out;
  Shell(admin + "badlist test tnbad.txt 555-1234", node, &code);
  EXPECT_EQ(code, 1) << "the list the door made holds its header alone";
}

}  // namespace
}  // namespace tornelle
