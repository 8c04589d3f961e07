/*
 * Decides from the program's arguments what it is to do and with which configuration file.
 * ReadCommandLine reads the options first; an error refuses the line, --check chooses its file by
 * its own rules, help and version need no file, and what remains is a plain run. A plain run joins
 * its words and splits them again at blanks, so a file name with a space counts as two words
 * there, while --check takes each argument whole.
 */
#include "call/command_line.h"

#include <optional>

#include "support/command_options.h"

namespace tornelle {
namespace {

constexpr std::string_view kProgramName = "tornelle";
constexpr std::string_view kDefaultConfigFile = "tn.cfg";
// Only the first word is kept; further ones are counted, which is enough to tell that there are
// too many.
constexpr int kStoredWords = 1;

// The options, in the order of their indices below.
const std::vector<OptionSpec> kOptions = {
    {.name = "check", .value = OptionValue::kOptional},
    {.name = "help", .short_name = 'h', .final = true},
    {.name = "version", .short_name = 'V', .final = true},
};
// Must follow the order of kOptions, since ParseOptions compares these with the index of the
// option given.
enum OptionIndex : size_t { kCheckOption, kHelpOption, kVersionOption };

bool IsSeparator(char c) { return c == ' ' || c == '\t'; }

// What the options said, and the words they left.
struct ParsedOptions {
  std::optional<CommandLineAction> action;  // help, version or check
  std::optional<std::string> check_file;    // from --check=FILE
  std::vector<std::string> words;
  std::string error;  // the complaint, without the program's name
};

// -h/--help and -V/--version are acted on as soon as they are met.
ParsedOptions ParseOptions(const std::vector<std::string>& args) {
  ReadOptions read = ReadCommandOptions(args, kOptions);
  ParsedOptions parsed;
  parsed.error = std::move(read.error);
  for (const GivenOption& given : read.given) {
    switch (given.spec) {
      case kHelpOption:
        parsed.action = CommandLineAction::kHelp;
        return parsed;
      case kVersionOption:
        parsed.action = CommandLineAction::kVersion;
        return parsed;
      // Stands for --check, the one option left. A new option needs a case of its own, or it would
      // be taken for a check.
      default:
        parsed.action = CommandLineAction::kCheck;
        // A later --check without a file keeps the earlier one: --check=a.cfg --check still checks
        // a.cfg.
        if (given.value) {
          parsed.check_file = given.value;
        }
    }
  }
  parsed.words = std::move(read.operands);
  return parsed;
}

CommandLine Refuse(const std::string& error, std::string* complaint) {
  const std::string program(kProgramName);
  *complaint = program + ": " + error + "\nTry '" + program + " --help' for more information.\n";
  return {CommandLineAction::kRefused, ""};
}

// --check names its file with "=FILE" or one word after it, not both.
CommandLine DecideCheck(const ParsedOptions& parsed, std::string* complaint) {
  // How many words may follow, and so also the index of the first one too many: for --check a.cfg
  // b.cfg it is 1, and the complaint names b.cfg.
  const size_t room = parsed.check_file ? 0 : 1;
  if (parsed.words.size() > room) {
    return Refuse("extra operand '" + parsed.words[room] + "'", complaint);
  }
  if (parsed.check_file) {
    return {CommandLineAction::kCheck, *parsed.check_file};
  }
  if (!parsed.words.empty()) {
    return {CommandLineAction::kCheck, parsed.words.front()};
  }
  return {CommandLineAction::kCheck, std::string(kDefaultConfigFile)};
}

CommandLine DecidePlainRun(const std::vector<std::string>& words) {
  // Blanks inside an argument separate words too, so "my file.cfg" in quotes counts as two, and an
  // empty argument counts as none and leaves the default file.
  const CommandWords split = SplitCommandLine(CommandTail(words), kStoredWords);
  if (split.count == 0) {
    return {CommandLineAction::kRun, std::string(kDefaultConfigFile)};
  }
  if (split.count == 1) {
    return {CommandLineAction::kRun, split.words.front()};
  }
  return {CommandLineAction::kTooManyWords, ""};
}

}  // namespace

std::string CommandTail(const std::vector<std::string>& args) {
  std::string tail;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) {
      tail += ' ';
    }
    tail += args[i];
  }
  // The length is given because the set holds a zero byte, at which a plain literal would end.
  // Whatever follows the first of either character is dropped.
  const size_t end = tail.find_first_of(std::string_view("\r\0", 2));
  if (end != std::string::npos) {
    tail.resize(end);
  }
  // Leading spaces go, but a leading tab stays; SplitCommandLine skips it as a separator.
  const size_t start = tail.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : tail.substr(start);
}

CommandWords SplitCommandLine(std::string_view tail, int max_words) {
  CommandWords result;
  bool inside_word = false;
  for (char c : tail) {
    if (IsSeparator(c)) {
      inside_word = false;
      continue;
    }
    if (!inside_word) {
      ++result.count;
      inside_word = true;
      // Past max_words a word is counted but gets no entry, so "a.cfg b" with a limit of 1 gives a
      // count of 2 and the one word a.cfg. The same test below keeps its characters from being
      // added to the last stored word.
      if (result.count <= max_words) {
        result.words.emplace_back();
      }
    }
    if (result.count <= max_words) {
      result.words.back() += c;
    }
  }
  return result;
}

CommandLine ReadCommandLine(const std::vector<std::string>& args, std::string* complaint) {
  // Emptied first, so that the text is there only when the line is refused; too many words in a
  // plain run leave it empty.
  complaint->clear();
  const ParsedOptions parsed = ParseOptions(args);
  // Tested before the action, so an error outweighs a help or version option read along with it.
  if (!parsed.error.empty()) {
    return Refuse(parsed.error, complaint);
  }
  if (parsed.action == CommandLineAction::kCheck) {
    return DecideCheck(parsed, complaint);
  }
  if (parsed.action) {
    return {*parsed.action, ""};
  }
  return DecidePlainRun(parsed.words);
}

std::string UsageText() {
  return "Usage: tornelle [CONFIGFILE]\n"
         "       tornelle --check[=CONFIGFILE]\n"
         "       tornelle --check CONFIGFILE\n"
         "Call-back verification door. Reads its settings from CONFIGFILE\n"
         "(tn.cfg in the current directory when none is named) and reports\n"
         "the outcome in its exit code.\n"
         "  --check[=FILE]  read the configuration as a run would, show what it\n"
         "                  says and every problem found; exit code 0 when none\n"
         "  -h, --help      show this text\n"
         "  -V, --version   show the version and the licence\n"
         "  --              end of the options: a CONFIGFILE may begin with '-'\n";
}

std::string VersionLine() {
  return std::string("tornelle ") + TORNELLE_VERSION +
         "\n"
         "Copyright (c) 2026 The Tornelle developers.\n"
         "MIT licence: free to use, copy, change and pass on; there is NO WARRANTY.\n";
}

}  // namespace tornelle
