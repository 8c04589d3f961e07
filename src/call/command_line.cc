#include "call/command_line.h"

#include <getopt.h>

#include <iostream>
#include <mutex>
#include <optional>

#include "run/ending.h"
#include "support/nearest_word.h"

namespace tornelle {
namespace {

constexpr std::string_view kProgramName = "tornelle";
constexpr std::string_view kDefaultConfigFile = "tn.cfg";
constexpr int kStoredWords = 1;
constexpr int kCheckOption = 256;  // --check has no short form

constexpr option kLongOptions[] = {
    {"check", optional_argument, nullptr, kCheckOption},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};
constexpr char kShortOptions[] = "hV";

bool IsSeparator(char c) { return c == ' ' || c == '\t'; }

// getopt_long keeps its position in globals; one parse at a time.
std::mutex getopt_mutex;

// What the options said, and the words they left.
struct ParsedOptions {
  std::optional<CommandLineAction> action;  // help, version or check
  std::optional<std::string> check_file;    // from --check=FILE
  std::vector<std::string> words;
  std::string error;  // the complaint, without the program's name
};

// "; did you mean '--check'?" for a long option that is a slip of a known
// one, else nothing.
std::string DidYouMean(std::string_view argument) {
  if (!argument.starts_with("--")) {
    return "";
  }
  std::string_view name = argument.substr(2);
  name = name.substr(0, name.find('='));
  std::vector<std::string_view> known;
  for (const option& each : kLongOptions) {
    if (each.name != nullptr) {
      known.emplace_back(each.name);
    }
  }
  const std::string nearest = NearestWord(name, known);
  return nearest.empty() ? "" : "; did you mean '--" + nearest + "'?";
}

// The complaint for the option getopt_long refused: the texts glibc would
// print, which we print ourselves to name the program as it is known, not
// as argv[0] happens to spell it, and in these words whatever the locale.
std::string OptionError(const char* argument) {
  for (const option& known : kLongOptions) {
    if (known.name != nullptr && optopt != 0 && optopt == known.val) {
      return std::string("option '--") + known.name + "' doesn't allow an argument";
    }
  }
  if (optopt != 0) {
    return std::string("invalid option -- '") + static_cast<char>(optopt) + "'";
  }
  return std::string("unrecognized option '") + argument + "'" + DidYouMean(argument);
}

ParsedOptions ParseOptions(const std::vector<std::string>& args) {
  std::vector<std::string> texts;
  texts.reserve(args.size() + 1);
  texts.emplace_back(kProgramName);
  texts.insert(texts.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(texts.size() + 1);
  for (std::string& text : texts) {
    argv.push_back(text.data());
  }
  argv.push_back(nullptr);
  const int argc = static_cast<int>(texts.size());

  ParsedOptions parsed;
  const std::lock_guard lock(getopt_mutex);
  opterr = 0;  // the complaint is ours to word
  optind = 0;  // 0, not 1: glibc then forgets a half-read cluster too
  for (;;) {
    const int option = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, nullptr);
    if (option == -1) {
      break;
    }
    switch (option) {
      case 'h':
        parsed.action = CommandLineAction::kHelp;
        return parsed;
      case 'V':
        parsed.action = CommandLineAction::kVersion;
        return parsed;
      case kCheckOption:
        parsed.action = CommandLineAction::kCheck;
        if (optarg != nullptr) {
          parsed.check_file = optarg;
        }
        break;
      default:
        parsed.error = OptionError(argv[optind - 1]);
        return parsed;
    }
  }
  parsed.words.assign(argv.begin() + optind, argv.end() - 1);
  return parsed;
}

CommandLineAction Refuse(std::ostream& errors, const std::string& error) {
  errors << kProgramName << ": " << error << "\n"
         << "Try '" << kProgramName << " --help' for more information.\n";
  errors.flush();
  return CommandLineAction::kRefused;
}

// --check names its file with "=FILE" or one word after it, not both.
CommandLineAction DecideCheck(Run& run, std::ostream& errors, const ParsedOptions& parsed) {
  const size_t room = parsed.check_file ? 0 : 1;
  if (parsed.words.size() > room) {
    return Refuse(errors, "extra operand '" + parsed.words[room] + "'");
  }
  if (parsed.check_file) {
    run.ConfigFileName = *parsed.check_file;
  } else if (!parsed.words.empty()) {
    run.ConfigFileName = parsed.words.front();
  } else {
    run.ConfigFileName = std::string(kDefaultConfigFile);
  }
  return CommandLineAction::kCheck;
}

CommandLineAction DecidePlainRun(Run& run, const std::vector<std::string>& words) {
  const CommandWords split = SplitCommandLine(CommandTail(words), kStoredWords);
  if (split.count == 0) {
    run.ConfigFileName = std::string(kDefaultConfigFile);
    return CommandLineAction::kRun;
  }
  if (split.count == 1) {
    run.ConfigFileName = split.words.front();
    return CommandLineAction::kRun;
  }
  throw RunEnded(Ending::kCommandLine);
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
  const size_t end = tail.find_first_of(std::string_view("\r\0", 2));
  if (end != std::string::npos) {
    tail.resize(end);
  }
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

CommandLineAction ConfigFileFromArgs(Run& run, const std::vector<std::string>& args,
                                     std::ostream& errors) {
  const ParsedOptions parsed = ParseOptions(args);
  if (!parsed.error.empty()) {
    return Refuse(errors, parsed.error);
  }
  if (parsed.action == CommandLineAction::kCheck) {
    return DecideCheck(run, errors, parsed);
  }
  if (parsed.action) {
    return *parsed.action;
  }
  return DecidePlainRun(run, parsed.words);
}

CommandLineAction ConfigFileFromArgs(Run& run, const std::vector<std::string>& args) {
  return ConfigFileFromArgs(run, args, std::cerr);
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
