#include "call/command_line.h"

#include "run/ending.h"

namespace tornelle {
namespace {

constexpr std::string_view kDefaultConfigFile = "tn.cfg";
constexpr int kStoredWords = 1;
constexpr std::string_view kCheckWithFile = "--check=";

bool IsSeparator(char c) { return c == ' ' || c == '\t'; }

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

CommandLineAction ConfigFileFromArgs(Run& run, const std::vector<std::string>& args) {
  if (args.size() == 1 && args[0] == "--help") {
    return CommandLineAction::kHelp;
  }
  if (args.size() == 1 && args[0] == "--version") {
    return CommandLineAction::kVersion;
  }
  if (args.size() == 1 && (args[0] == "--check" || args[0].starts_with(kCheckWithFile))) {
    run.ConfigFileName = args[0] == "--check" ? std::string(kDefaultConfigFile)
                                              : args[0].substr(kCheckWithFile.size());
    return CommandLineAction::kCheck;
  }

  const CommandWords split = SplitCommandLine(CommandTail(args), kStoredWords);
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

std::string UsageText() {
  return "Usage: tornelle [CONFIGFILE]\n"
         "       tornelle --check[=CONFIGFILE]\n"
         "Call-back verification door. Reads its settings from CONFIGFILE\n"
         "(tn.cfg in the current directory when none is named) and reports\n"
         "the outcome in its exit code.\n"
         "  --check[=FILE]  read the configuration as a run would, show what it\n"
         "                  says and every problem found; exit code 0 when none\n"
         "  --help          show this text\n"
         "  --version       show the version\n";
}

std::string VersionLine() { return std::string("tornelle ") + TORNELLE_VERSION + "R\n"; }

}  // namespace tornelle
