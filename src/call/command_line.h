// The command line: the program's arguments become the command tail, the
// tail is split into words, and the one optional word names the
// configuration file. More than one word ends the run (exit code 13).
//
// On Linux the tail is the arguments joined by blanks, so an argument that
// holds a blank counts as two words, as it would in a DOS command tail. File
// names are case-sensitive here, so neither the tail nor the word is
// upper-cased: the configuration file is looked up as written.
#ifndef TORNELLE_CALL_COMMAND_LINE_H_
#define TORNELLE_CALL_COMMAND_LINE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "run/run.h"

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
  kRun,      ///< ConfigFileName is set; go on with the run
  kHelp,     ///< a lone "--help": print UsageText() and end with code 0
  kVersion,  ///< a lone "--version": print VersionLine() and end with code 0
  kCheck,    ///< a lone "--check" or "--check=FILE": check ConfigFileName
};

/// The command tail of `args` (the arguments without the program name):
/// joined by blanks, blanks at its start dropped, cut at the first CR or NUL.
std::string CommandTail(const std::vector<std::string>& args);
/// Splits `tail` into words separated by blanks and tabs; stores at most
/// `max_words` of them and counts all.
CommandWords SplitCommandLine(std::string_view tail, int max_words);
/// The driver's decision: sets run.ConfigFileName ("tn.cfg" when no word
/// is given) and returns kRun, or kHelp/kVersion for a lone --help or
/// --version, or kCheck for a lone --check (ConfigFileName "tn.cfg") or
/// --check=FILE (ConfigFileName FILE). With two or more words it shows the notice on the local
/// screen, waits 3 seconds and ends the run with exit code 13 (RunEnded).
CommandLineAction ConfigFileFromArgs(Run& run, const std::vector<std::string>& args);
/// The short usage text for --help, ending in a newline.
std::string UsageText();
/// The version line for --version, ending in a newline.
std::string VersionLine();

}  // namespace tornelle

#endif  // TORNELLE_CALL_COMMAND_LINE_H_
