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

// The record a flag line loads anew, from the EXITINFOPATH in force at
// that line.
struct FlagLineRecord {
  FileSystem& files;
  ExitInfoRecord& record;
};

// A line counts as a flag line whatever its pattern: the upgrade it asks
// for happens. A pattern that yields no number (a stray blank, a wrong
// letter) leaves the set's flags as the caller's record has them.
void ApplyFlagLine(DoorConfig& config, const FlagLineRecord& drop, int set,
                   const std::string& pattern) {
  drop.record = ReadExitInfo(drop.files, config);
  const uint8_t current = drop.record.Flags(set);
  config.FlagsGiven = true;
  config.FlagGiven[set] = true;
  config.NewFlags[set] = ApplyFlagPattern(pattern, current).value_or(current);
}

// Stores a converted value in the keyword's field, whatever its type. A
// flag line reads the drop file; without one to read it changes nothing.
struct FieldStore {
  DoorConfig& config;
  const FlagLineRecord* drop;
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
    if (drop != nullptr) {
      ApplyFlagLine(config, *drop, flags.set, value);
    }
  }
};

void ApplyKeyword(DoorConfig& config, const FlagLineRecord* drop, const Keyword& keyword,
                  std::string value) {
  value = Converted(keyword.kind, std::move(value));
  std::visit(FieldStore{config, drop, keyword, value}, keyword.field);
  for (const ValueSwitch& change : keyword.switches) {
    if (value == change.value) {
      config.*change.target = change.on;
    }
  }
  if (keyword.given) {
    config.*keyword.given = true;
  }
}

void ApplyLine(FileSystem& files, DoorConfig& config, ExitInfoRecord& record,
               const std::string& line) {
  std::optional<KeywordLine> split = SplitConfigLine(line);
  if (!split) {
    return;
  }
  ApplyConfigLine(files, config, record, split->keyword, std::move(split->value));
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

void ApplyConfigLine(FileSystem& files, DoorConfig& config, ExitInfoRecord& record,
                     std::string_view keyword, std::string value) {
  if (const Keyword* row = FindKeyword(keyword)) {
    const FlagLineRecord drop{files, record};
    ApplyKeyword(config, &drop, *row, std::move(value));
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

ConfigReading ReadConfig(FileSystem& files, const std::string& name, ExitInfoRecord& record) {
  ConfigReading read;
  DoorConfig& config = read.config;
  config.ConfigFileName = name;
  // The ending is kept with the settings read before it.
  try {
    for (const std::string& line : ConfigLines(OpenOrAbort(files, name, name))) {
      ApplyLine(files, config, record, line);
    }
    if (config.SYSOPNAME.empty()) {
      throw RunEnded(Ending::kNoSysopName, name);
    }
  } catch (const RunEnded& ended) {
    read.ending = ended;
  }
  return read;
}

}  // namespace tornelle
