/*
 * Checks how the program's arguments become a decision, from the joining and splitting of words up
 * to the action and file name that ReadCommandLine gives. Tables of cases drive nearly all the
 * tests, and a failed row is reported with its input while the rows after it still run. Where a
 * decision ends the run with code 13, the test also goes through RunDoor on a FakePlatform, to see
 * what reaches the display, the clock, the ports and the directory. The decisions share
 * getopt_long's state within the process, so one test runs its rows as a sequence.
 */
#include "call/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "call/door.h"
#include "platform/testing/fake_platform.h"
#include "run/ending.h"

namespace tornelle {
namespace {

// The maximum limits what is stored, not what is counted: "a  b\t\tc " with a maximum of 2 keeps
// "a" and "b" but counts 3. That difference is how a caller can tell that words were left over. A
// maximum of 0 still counts, and runs of separators, also at either end, make no empty words.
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
    // The brackets make blanks and tabs at the ends of the tail visible in a failure message.
    EXPECT_EQ(split.count, c.count) << "[" << c.tail << "]";
    EXPECT_EQ(split.words, c.words) << "[" << c.tail << "]";
  }
}

// The cut comes after the joining: "a.cfg\rjunk" and "more" become one tail, and everything from
// the CR on is lost, the second argument included. An empty first argument leaves only the joining
// blank before "door.cfg", which is dropped as a leading one. The NUL case gives its length, 7,
// because a string built from the bare literal would already end at the NUL.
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

// The decision on `args`, with no complaint.
CommandLine Decide(const std::vector<std::string>& args) {
  std::string complaint;
  const CommandLine command = ReadCommandLine(args, &complaint);
  // This expectation does not stop the test, so the command is still returned and the caller's own
  // checks run as well.
  EXPECT_EQ(complaint, "");
  return command;
}

// Bracketing each argument keeps the boundaries visible: "a.cfg" and "b.cfg" give
// "[a.cfg][b.cfg]", while one argument holding both gives "[a.cfg b.cfg]".
std::string Describe(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) {
    text += "[" + arg + "]";
  }
  return text;
}

// An argument made only of blanks and tabs leaves no word, so the default name applies just as it
// does with no arguments.
TEST(ReadCommandLineTest, NamesTheConfigurationFile) {
  struct Case {
    std::vector<std::string> args;
    std::string name;
  } cases[] = {
      {{}, "tn.cfg"},
      {{" \t "}, "tn.cfg"},
      {{"  door.cfg"}, "door.cfg"},
      {{"C:\\BBS\\TN.CFG"}, "C:\\BBS\\TN.CFG"},
      {{"/bbs/node1/Tn.Cfg"}, "/bbs/node1/Tn.Cfg"},
      {{"-"}, "-"},              // a lone dash is a word
      {{"--", "-x,y"}, "-x,y"},  // -- ends the options
      {{"--", "--check"}, "--check"},
  };
  for (const auto& c : cases) {
    const CommandLine command = Decide(c.args);
    EXPECT_EQ(command.action, CommandLineAction::kRun) << Describe(c.args);
    EXPECT_EQ(command.config_file, c.name);
  }
}

// The run that ends: the notice on the screen and the stream, 3 seconds,
// exit code 13, and nothing else touched.
TEST(ReadCommandLineTest, MoreThanOneWordEndsTheRunWithCode13) {
  // In the last row "-h" follows "--", so it is a second word and not a request for help.
  const std::vector<std::vector<std::string>> cases = {
      {"/bbs/my config.cfg"},  // a blank inside the path
      {"a.cfg\tb.cfg"},
      {"a.cfg", "b.cfg"},
      {"--", "a.cfg", "-h"},
  };
  for (const auto& args : cases) {
    // Decide also expects an empty complaint: too many words is a planned ending with its own
    // notice, not a refused option.
    EXPECT_EQ(Decide(args).action, CommandLineAction::kTooManyWords) << Describe(args);
    // Each row gets a fresh platform, since the checks below compare the whole stream, the total
    // time passed and an empty directory.
    FakePlatform fp;
    EXPECT_EQ(RunDoor(fp.platform(), args), 13) << Describe(args);  // the board's scripts test 13
    EXPECT_EQ(fp.display.stream, "\r\nInvalid # of Command Line Arguments... Aborting\r\n");
    EXPECT_NE(fp.display.left.find("Invalid # of Command Line Arguments... Aborting"),
              std::string::npos);
    EXPECT_EQ(fp.clock.Now(), TicksToDuration(54)) << "a 3-second pause before the exit";
    // TakeConfigFile throws before StartUp is entered, and StartUp is where the configuration is
    // read and the port opened. The ending's row asks for no log lines either, so the directory
    // stays empty too.
    EXPECT_TRUE(fp.ports.opened.empty()) << "the port is not touched";
    EXPECT_TRUE(std::filesystem::is_empty(fp.dir.path())) << "nothing read or written";
  }
}

// Help and version win as soon as they are met, so a faulty option or extra words behind them do
// no harm, and "--check" before "-h" still gives help. The word after --check is taken whole:
// "/bbs/my tn.cfg" stays one name, where a plain run would count two words. "--check=" names an
// empty file and does not fall back to "tn.cfg".
TEST(ReadCommandLineTest, OptionsChooseTheAction) {
  struct Case {
    std::vector<std::string> args;
    CommandLineAction action;
    std::string name;  // the file to check
  } cases[] = {
      {{"-h"}, CommandLineAction::kHelp, ""},
      {{"--help"}, CommandLineAction::kHelp, ""},
      {{"--he"}, CommandLineAction::kHelp, ""},  // a long option may be cut short
      {{"-V"}, CommandLineAction::kVersion, ""},
      {{"--version", "x", "y"}, CommandLineAction::kVersion, ""},
      {{"-Vx"}, CommandLineAction::kVersion, ""},  // acted on when met
      {{"--help", "--chek"}, CommandLineAction::kHelp, ""},
      {{"a.cfg", "-h"}, CommandLineAction::kHelp, ""},  // options anywhere
      {{"--check"}, CommandLineAction::kCheck, "tn.cfg"},
      {{"--check=/bbs/node1/tn.cfg"}, CommandLineAction::kCheck, "/bbs/node1/tn.cfg"},
      {{"--check", "/bbs/my tn.cfg"}, CommandLineAction::kCheck, "/bbs/my tn.cfg"},
      {{"x.cfg", "--check"}, CommandLineAction::kCheck, "x.cfg"},
      {{"--check", "--", "-x.cfg"}, CommandLineAction::kCheck, "-x.cfg"},
      {{"--check="}, CommandLineAction::kCheck, ""},
      {{"--check", "-h"}, CommandLineAction::kHelp, ""},
  };
  for (const auto& c : cases) {
    const CommandLine command = Decide(c.args);
    EXPECT_EQ(command.action, c.action) << Describe(c.args);
    EXPECT_EQ(command.config_file, c.name) << Describe(c.args);
  }
}

// Telling the error is all: no pause, nothing on the screen, no port.
TEST(ReadCommandLineTest, AWrongOptionIsToldOnTheErrorStreamAndRefused) {
  // A shortened option is reported by its full name, so "--he=x" complains about '--help'.
  // "--frobnicate" resembles no option and gets no suggestion. With "--check=a.cfg" the file is
  // already given, which makes the very first word left over the extra one.
  struct Case {
    std::vector<std::string> args;
    std::string complaint;
  } cases[] = {
      {{"--chek"}, "unrecognized option '--chek'; did you mean '--check'?"},
      {{"tn.cfg", "--chek=x"}, "unrecognized option '--chek=x'; did you mean '--check'?"},
      {{"--checks"}, "unrecognized option '--checks'; did you mean '--check'?"},
      {{"--verison"}, "unrecognized option '--verison'; did you mean '--version'?"},
      {{"--frobnicate"}, "unrecognized option '--frobnicate'"},
      {{"--version=1"}, "option '--version' doesn't allow an argument"},
      {{"--he=x"}, "option '--help' doesn't allow an argument"},
      {{"-x,y"}, "invalid option -- 'x'"},
      {{"-c"}, "invalid option -- 'c'"},  // --check has no short form
      {{"--check", "a.cfg", "b.cfg"}, "extra operand 'b.cfg'"},
      {{"--check=a.cfg", "b.cfg"}, "extra operand 'b.cfg'"},
  };
  for (const auto& c : cases) {
    std::string complaint;
    EXPECT_EQ(ReadCommandLine(c.args, &complaint).action, CommandLineAction::kRefused)
        << Describe(c.args);
    // The table holds only the fault itself; the program name before it and the pointer to --help
    // after it are the same for every complaint.
    EXPECT_EQ(complaint,
              "tornelle: " + c.complaint + "\nTry 'tornelle --help' for more information.\n");
  }
  FakePlatform fp;
  EXPECT_EQ(RunDoor(fp.platform(), {"-x,y"}), kExitCommandLine);
  // RunDoor returns on a refusal before a Run is built, so no ending is carried out and its
  // 3-second pause never happens. The complaint goes to the process's own stderr, which is why the
  // fake display's stream stays empty.
  EXPECT_EQ(fp.clock.Now(), MonoTime{}) << "no pause";
  EXPECT_EQ(fp.display.stream, "");
  EXPECT_TRUE(fp.ports.opened.empty());
}

// getopt_long keeps its place between calls; every decision starts afresh,
// also after one that stopped inside a cluster of short options.
TEST(ReadCommandLineTest, EachDecisionStartsAfresh) {
  // The order of the steps is the test: "-hx" stops with the "x" still unread, and the empty
  // command line after it must give a plain run on "tn.cfg". Likewise the words "a" and "b" of the
  // refused step must not show up in the next one.
  struct Step {
    std::vector<std::string> args;
    CommandLineAction action;
    std::string name;
  } steps[] = {
      {{"-hx"}, CommandLineAction::kHelp, ""},
      {{}, CommandLineAction::kRun, "tn.cfg"},
      {{"--chek", "a", "b"}, CommandLineAction::kRefused, ""},
      {{"a.cfg"}, CommandLineAction::kRun, "a.cfg"},
      {{"b.cfg", "--check"}, CommandLineAction::kCheck, "b.cfg"},
      {{"c.cfg"}, CommandLineAction::kRun, "c.cfg"},
  };
  for (const auto& step : steps) {
    // Decide would fail on the refused step, because it expects no complaint, so the steps call
    // ReadCommandLine directly.
    std::string complaint;
    const CommandLine command = ReadCommandLine(step.args, &complaint);
    EXPECT_EQ(command.action, step.action) << Describe(step.args);
    EXPECT_EQ(command.config_file, step.name) << Describe(step.args);
  }
}

TEST(UsageAndVersionTest, NameTheOptionsTheVersionAndTheLicence) {
  const std::string version = VersionLine();
  // The newline in the expected start makes the version end exactly there, so a longer version
  // that merely begins the same way fails.
  EXPECT_TRUE(version.starts_with(std::string("tornelle ") + TORNELLE_VERSION + "\n")) << version;
  EXPECT_NE(version.find("\nMIT licence"), std::string::npos) << version;
  for (const char* option : {"tornelle [CONFIGFILE]", "--check[=FILE]", "-h, --help",
                             "-V, --version", "--check CONFIGFILE"}) {
    EXPECT_NE(UsageText().find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace tornelle
