#include "call/command_line.h"

#include <gtest/gtest.h>

#include "platform/testing/fake_platform.h"
#include "run/ending.h"
#include "testing/ending_of.h"

namespace tornelle {
namespace {

TEST(SplitCommandLineTest, CountsEveryWordAndStoresUpToTheMaximum) {
  struct Case {
    std::string tail;
    int max;
    int count;
    std::vector<std::string> words;
  } cases[] = {
      {"", 1, 0, {}},
      {" \t \t", 1, 0, {}},
      {"door.cfg", 1, 1, {"door.cfg"}},
      {"a.cfg b.cfg", 1, 2, {"a.cfg"}},
      {"a.cfg\tb.cfg", 1, 2, {"a.cfg"}},
      {"a  b\t\tc ", 2, 3, {"a", "b"}},
      {"a b", 0, 2, {}},
      {"x/y,z;%", 1, 1, {"x/y,z;%"}},  // only blank and tab separate
      {"\tlead", 1, 1, {"lead"}},
  };
  for (const auto& c : cases) {
    CommandWords split = SplitCommandLine(c.tail, c.max);
    EXPECT_EQ(split.count, c.count) << "[" << c.tail << "]";
    EXPECT_EQ(split.words, c.words) << "[" << c.tail << "]";
  }
}

TEST(CommandTailTest, JoinsDropsLeadingBlanksAndEndsAtCrOrNul) {
  struct Case {
    std::vector<std::string> args;
    std::string tail;
  } cases[] = {
      {{}, ""},
      {{"  door.cfg"}, "door.cfg"},
      {{"", "door.cfg"}, "door.cfg"},
      {{"a", "b"}, "a b"},
      {{"\tx"}, "\tx"},  // only blanks are dropped; the split skips the tab
      {{"a.cfg\rjunk", "more"}, "a.cfg"},
      {{std::string("a.cfg\0b", 7)}, "a.cfg"},
      {{"Door.CFG"}, "Door.CFG"},  // not upper-cased: names are case-sensitive
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CommandTail(c.args), c.tail);
  }
}

// Runs the driver's decision; the exit code, or -1 when it returned.
int DecideExit(Run& run, const std::vector<std::string>& args, CommandLineAction* action) {
  return EndingOf(run, [&] { *action = ConfigFileFromArgs(run, args); });
}

TEST(ConfigFileFromArgsTest, NamesTheConfigurationFile) {
  struct Case {
    std::vector<std::string> args;
    std::string name;
  } cases[] = {
      {{}, "tn.cfg"},
      {{" \t "}, "tn.cfg"},
      {{"  door.cfg"}, "door.cfg"},
      {{"C:\\BBS\\TN.CFG"}, "C:\\BBS\\TN.CFG"},
      {{"/bbs/node1/Tn.Cfg"}, "/bbs/node1/Tn.Cfg"},
      {{"-x,y"}, "-x,y"},
      {{"--help", ""}, "--help"},  // not a lone --help: an ordinary name
  };
  for (const auto& c : cases) {
    FakePlatform fp;
    tornelle::Run run(fp.platform());
    run.ConfigFileName = "unset";
    CommandLineAction action{};
    EXPECT_EQ(DecideExit(run, c.args, &action), -1);
    EXPECT_EQ(action, CommandLineAction::kRun);
    EXPECT_EQ(run.ConfigFileName, c.name);
    EXPECT_EQ(fp.display.stream, "");
  }
}

TEST(ConfigFileFromArgsTest, MoreThanOneWordEndsTheRunWithCode13) {
  const std::vector<std::vector<std::string>> cases = {
      {"/bbs/my config.cfg"},  // a blank inside the path
      {"a.cfg\tb.cfg"},
      {"a.cfg", "b.cfg"},
      {"--version", "x"},
  };
  for (const auto& args : cases) {
    FakePlatform fp;
    tornelle::Run run(fp.platform());
    CommandLineAction action{};
    EXPECT_EQ(DecideExit(run, args, &action), kExitCommandLine) << args[0];
    EXPECT_EQ(fp.display.stream, "\r\nInvalid # of Command Line Arguments... Aborting\r\n");
    EXPECT_EQ(fp.clock.Now(), TicksToDuration(54)) << "a 3-second pause before the exit";
    EXPECT_TRUE(fp.ports.opened.empty()) << "the port is not touched";
  }
}

TEST(ConfigFileFromArgsTest, TheNoticeIsOnTheScreenToo) {
  FakePlatform fp;
  tornelle::Run run(fp.platform());
  CommandLineAction action{};
  ASSERT_EQ(DecideExit(run, {"a", "b"}, &action), kExitCommandLine);
  EXPECT_NE(run.Screen.TextDump(0).find("Invalid # of Command Line Arguments... Aborting"),
            std::string::npos);
}

TEST(ConfigFileFromArgsTest, LoneHelpAndVersionAreTheirOwnActions) {
  FakePlatform fp;
  tornelle::Run run(fp.platform());
  CommandLineAction action{};
  EXPECT_EQ(DecideExit(run, {"--help"}, &action), -1);
  EXPECT_EQ(action, CommandLineAction::kHelp);
  EXPECT_EQ(DecideExit(run, {"--version"}, &action), -1);
  EXPECT_EQ(action, CommandLineAction::kVersion);
  EXPECT_EQ(VersionLine(), std::string("tornelle ") + TORNELLE_VERSION + "R\n");
  EXPECT_NE(UsageText().find("tornelle [CONFIGFILE]"), std::string::npos);
  EXPECT_EQ(fp.display.stream, "");
}

TEST(ConfigFileFromArgsTest, CheckNamesTheFileToCheck) {
  struct Case {
    std::vector<std::string> args;
    CommandLineAction action;
    std::string name;
  } cases[] = {
      {{"--check"}, CommandLineAction::kCheck, "tn.cfg"},
      {{"--check=/bbs/node1/tn.cfg"}, CommandLineAction::kCheck, "/bbs/node1/tn.cfg"},
      {{"--check="}, CommandLineAction::kCheck, ""},
      {{"--checks"}, CommandLineAction::kRun, "--checks"},  // an ordinary name
  };
  for (const auto& c : cases) {
    FakePlatform fp;
    tornelle::Run run(fp.platform());
    CommandLineAction action{};
    EXPECT_EQ(DecideExit(run, c.args, &action), -1);
    EXPECT_EQ(action, c.action) << c.args[0];
    EXPECT_EQ(run.ConfigFileName, c.name);
  }
  FakePlatform fp;
  tornelle::Run run(fp.platform());
  CommandLineAction action{};
  EXPECT_EQ(DecideExit(run, {"--check", "x.cfg"}, &action), kExitCommandLine);
  EXPECT_NE(UsageText().find("--check[=FILE]"), std::string::npos);
}

}  // namespace
}  // namespace tornelle
