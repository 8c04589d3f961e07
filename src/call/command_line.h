// The command line: options first, in the GNU way (getopt_long), then the
// words that are left. A plain run takes the command tail those words make,
// splits it into words, and the one optional word names the configuration
// file; more than one word ends the run (exit code 13).
//
// On Linux the tail is the arguments joined by blanks, so an argument that
// holds a blank counts as two words, as it would in a DOS command tail. File
// names are case-sensitive here, so neither the tail nor the word is
// upper-cased: the configuration file is looked up as written. A name that
// begins with "-" follows "--", which ends the options.
#ifndef TORNELLE_CALL_COMMAND_LINE_H_
#define TORNELLE_CALL_COMMAND_LINE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tornelle {

/// The words of a command tail.
struct CommandWords {
  /// Every word of the tail, stored or not.
  int16_t count = 0;
  /// The first words, at most the maximum asked for, in their order.
  std::vector<std::string> words;
};

/// What the driver does after reading the command line.
enum class CommandLineAction {
  kRun,           ///< a run on the configuration file named
  kTooManyWords,  ///< a run that ends as Ending::kCommandLine (exit code 13)
  kHelp,          ///< -h or --help: print UsageText() and end with code 0
  kVersion,       ///< -V or --version: print VersionLine() and end with code 0
  kCheck,         ///< --check, --check=FILE or --check FILE: check the file named
  kRefused,       ///< a wrong option: tell the complaint and end at once with code 13
};

/// The driver's decision, and the configuration file of a run or a check.
struct CommandLine {
  CommandLineAction action = CommandLineAction::kRun;
  std::string config_file;
};

/// The command tail of `args` (the arguments without the program name):
/// joined by blanks, blanks at its start dropped, cut at the first CR or NUL.
std::string CommandTail(const std::vector<std::string>& args);
/// Splits `tail` into words separated by blanks and tabs; stores at most
/// `max_words` of them and counts all.
CommandWords SplitCommandLine(std::string_view tail, int max_words);
/// The driver's decision on `args` (without the program name). Options are
/// read first, in order, and -h/--help or -V/--version is acted on as soon
/// as it is met. --check takes the file from "=FILE" or from the one word
/// left ("tn.cfg" without either). A plain run takes its file from the words
/// left ("tn.cfg" when there are none); two or more give kTooManyWords. An
/// unknown option, an option with a value it does not take, or a second
/// word after --check gives kRefused, and in `*complaint` what to tell the
/// error stream: the fault and a pointer to --help, ending in a newline.
CommandLine ReadCommandLine(const std::vector<std::string>& args, std::string* complaint);
/// The short usage text for --help, ending in a newline.
std::string UsageText();
/// The text for --version: the version line and the licence line, each
/// ending in a newline.
std::string VersionLine();

}  // namespace tornelle

#endif  // TORNELLE_CALL_COMMAND_LINE_H_
