#include "config/config_reader.h"

#include "config/config_number.h"
#include "config/flag_pattern.h"
#include "config/keyword_table.h"
#include "dropfile/exit_info_file.h"
#include "run/ending.h"
#include "support/text.h"

namespace tornelle {
namespace {

// The value as its kind converts a text; numbers are read by the field.
std::string Converted(ValueKind kind, std::string value) {
  switch (kind) {
    case ValueKind::kModemCommand:
      UpperCase(value);
      ExpandBars(value);
      return value;
    case ValueKind::kUpperText:
    case ValueKind::kFlagPattern:
      UpperCase(value);
      return value;
    default:
      return value;
  }
}

// A flag line works on the caller's flags as they are in the drop file now,
// read from the EXITINFOPATH in force at this line.
void ReloadDropFile(Run& run) { run.ExitInfo = ReadExitInfo(run.Platform.files, run.Config); }

// A line counts as a flag line whatever its pattern: the upgrade it asks
// for happens. A pattern that yields no number (a stray blank, a wrong
// letter) leaves the set's flags as the caller's record has them.
void ApplyFlagLine(Run& run, int set, const std::string& pattern) {
  ReloadDropFile(run);
  const uint8_t current = run.ExitInfo.Flags(set);
  DoorConfig& config = run.Config;
  config.FlagsGiven = true;
  config.FlagGiven[set] = true;
  config.NewFlags[set] = ApplyFlagPattern(pattern, current).value_or(current);
}

// Stores a converted value in the keyword's field, whatever its type. A
// flag line goes to the run, which reads the drop file for it; without a
// run it changes nothing.
struct FieldStore {
  DoorConfig& config;
  Run* run;
  const Keyword& keyword;
  const std::string& value;

  void operator()(std::monostate) const {}
  void operator()(std::string DoorConfig::*field) const { config.*field = value; }
  void operator()(std::optional<std::string> DoorConfig::*field) const { config.*field = value; }
  void operator()(int16_t DoorConfig::*field) const { config.*field = ConfigInteger(value); }
  void operator()(float DoorConfig::*field) const { config.*field = ConfigSeconds(value); }
  void operator()(std::vector<std::string> DoorConfig::*field) const {
    std::vector<std::string>& list = config.*field;
    if (list.size() < keyword.most) {
      list.push_back(value);
    }
  }
  void operator()(FlagSet flags) const {
    if (run != nullptr) {
      ApplyFlagLine(*run, flags.set, value);
    }
  }
};

void ApplyKeyword(DoorConfig& config, Run* run, const Keyword& keyword, std::string value) {
  value = Converted(keyword.kind, std::move(value));
  std::visit(FieldStore{config, run, keyword, value}, keyword.field);
  for (const ValueSwitch& change : keyword.switches) {
    if (value == change.value) {
      config.*change.target = change.on;
    }
  }
  if (keyword.given) {
    config.*keyword.given = true;
  }
}

void ApplyLine(Run& run, const std::string& line) {
  std::optional<KeywordLine> split = SplitConfigLine(line);
  if (!split) {
    return;
  }
  ApplyConfigLine(run, split->keyword, std::move(split->value));
}

}  // namespace

std::vector<std::string> ConfigLines(const std::string& contents) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < contents.size()) {
    size_t end = contents.find('\n', start);
    if (end == std::string::npos) {
      end = contents.size();
    }
    std::string line = contents.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::optional<KeywordLine> SplitConfigLine(const std::string& line) {
  if (!line.empty() && line.front() == '%') {
    return std::nullopt;
  }
  const int16_t blank = FindCharClass(line, CLASS_SPACE);
  // A blank beyond the 16-bit positions stands behind a keyword longer than
  // any there is.
  if (blank < 0) {
    return std::nullopt;
  }
  KeywordLine split;
  split.keyword = blank == 0 ? line : line.substr(0, blank - 1);
  split.value = blank == 0 ? std::string() : line.substr(blank);
  if (split.keyword.empty()) {
    return std::nullopt;
  }
  UpperCase(split.keyword);
  return split;
}

void ExpandBars(std::string& text) {
  for (char& c : text) {
    if (c == '|') {
      c = '\r';
    }
  }
}

void ApplyConfigLine(Run& run, std::string_view keyword, std::string value) {
  if (const Keyword* row = FindKeyword(keyword)) {
    ApplyKeyword(run.Config, &run, *row, std::move(value));
  }
}

DoorConfig ReadSettings(const std::string& contents) {
  DoorConfig config;
  for (const std::string& line : ConfigLines(contents)) {
    std::optional<KeywordLine> split = SplitConfigLine(line);
    const Keyword* row = split ? FindKeyword(split->keyword) : nullptr;
    if (row != nullptr && !FlagSetOf(*row)) {
      ApplyKeyword(config, nullptr, *row, std::move(split->value));
    }
  }
  return config;
}

void ReadConfig(Run& run) {
  const std::string contents =
      OpenOrAbort(run.Platform.files, run.Config.ConfigFileName, run.Config.ConfigFileName);
  for (const std::string& line : ConfigLines(contents)) {
    ApplyLine(run, line);
  }
  if (run.Config.SYSOPNAME.empty()) {
    throw RunEnded(Ending::kNoSysopName, run.Config.ConfigFileName);
  }
}

}  // namespace tornelle
