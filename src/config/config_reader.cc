#include "config/config_reader.h"

#include <cmath>
#include <cstdlib>

#include "config/flag_pattern.h"
#include "dropfile/exit_info_file.h"
#include "run/ending.h"
#include "support/text.h"

namespace tornelle {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The leading number of a value: blanks and tabs skipped, then an optional
// sign, digits and a fraction, up to the first character that cannot
// continue them. No number gives 0.
double ReadNumber(std::string_view value) {
  size_t i = 0;
  while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) {
    ++i;
  }
  std::string number;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) {
    number += value[i++];
  }
  bool digits = false;
  while (i < value.size() && IsDigit(value[i])) {
    number += value[i++];
    digits = true;
  }
  if (i < value.size() && value[i] == '.') {
    number += value[i++];
    while (i < value.size() && IsDigit(value[i])) {
      number += value[i++];
      digits = true;
    }
  }
  if (!digits) {
    return 0;
  }
  return std::strtod(number.c_str(), nullptr);
}

std::string Upper(std::string text) {
  UpperCase(text);
  return text;
}

std::string ModemCommand(std::string value) {
  UpperCase(value);
  ExpandBars(value);
  return value;
}

// A flag line works on the caller's flags as they are in the drop file now,
// read from the EXITINFOPATH in force at this line.
void ReloadDropFile(Run& run) { ReadExitInfo(run); }

// A line counts as a flag line whatever its pattern: the upgrade it asks
// for happens. A pattern that yields no number (a stray blank, a wrong
// letter) leaves the set's flags as the caller's record has them.
void ApplyFlagLine(Run& run, int set, std::string value) {
  ReloadDropFile(run);
  UpperCase(value);
  const uint8_t current = run.ExitInfo.Flags(set);
  DoorConfig& config = run.Config;
  config.FlagsGiven = true;
  config.FlagGiven[set] = true;
  config.NewFlags[set] = ApplyFlagPattern(value, current).value_or(current);
}

void ApplyLine(Run& run, const std::string& line) {
  std::optional<KeywordLine> split = SplitConfigLine(line);
  if (!split) {
    return;
  }
  ApplyConfigLine(run, split->keyword, std::move(split->value));
}

}  // namespace

int FlagSetOf(std::string_view keyword) {
  for (int set = 0; set < kFlagSets; ++set) {
    if (keyword == kFlagKeywords[set]) {
      return set;
    }
  }
  return -1;
}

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

int16_t ConfigInteger(std::string_view value) {
  const double rounded = std::nearbyint(ReadNumber(value));  // a half goes to the even side
  if (rounded <= INT16_MIN) {
    return INT16_MIN;
  }
  if (rounded >= INT16_MAX) {
    return INT16_MAX;
  }
  return static_cast<int16_t>(rounded);
}

float ConfigSeconds(std::string_view value) { return static_cast<float>(ReadNumber(value)); }

void ApplyConfigLine(Run& run, std::string_view keyword, std::string value) {
  DoorConfig& c = run.Config;
  // In the order of the keyword table.
  if (keyword == "SYSOPNAME") {
    c.SYSOPNAME = std::move(value);
  } else if (keyword == "SYSNAME1") {
    c.SYSNAME1 = std::move(value);
  } else if (keyword == "SYSNAME2") {
    c.SYSNAME2 = std::move(value);
  } else if (keyword == "PORT") {
    c.PORT = ConfigInteger(value);
  } else if (keyword == "DIALPREFIX") {
    c.DIALPREFIX = Upper(std::move(value));
  } else if (keyword == "LONGDISTANCE") {
    c.LONGDISTANCE = Upper(std::move(value));
  } else if (keyword == "MAXATTEMPTS") {
    c.MAXATTEMPTS = ConfigInteger(value);
  } else if (keyword == "MODEMTIMEOUT") {
    c.MODEMTIMEOUT = ConfigSeconds(value);
  } else if (keyword == "USERTIMEOUT") {
    c.USERTIMEOUT = ConfigSeconds(value);
  } else if (keyword == "MODEMINIT") {
    c.MODEMINIT = ModemCommand(std::move(value));
  } else if (keyword == "MODEMRESET") {
    c.MODEMRESET = ModemCommand(std::move(value));
  } else if (keyword == "LOGPATH") {
    c.LOGPATH = std::move(value);
  } else if (keyword == "USERDIR") {
    c.USERDIR = std::move(value);
    c.UserDirGiven = true;
  } else if (keyword == "BADNUMBER") {
    c.BADNUMBER = std::move(value);
    c.BadNumberGiven = true;
  } else if (keyword == "MODEMSUFFIX") {
    c.MODEMSUFFIX = Upper(std::move(value));
  } else if (keyword == "WAITTIME") {
    c.WAITTIME = ConfigInteger(value);
  } else if (keyword == "OFFHOOK") {
    c.OFFHOOK = Upper(std::move(value));
  } else if (keyword == "ONHOOK") {
    c.ONHOOK = Upper(std::move(value));
  } else if (keyword == "AREACODE") {
    // The list has room for five; further lines are dropped.
    if (c.AreaCodes.size() < kMaxAreaCodes) {
      c.AreaCodes.push_back(std::move(value));
    }
  } else if (keyword == "YOURCODELD") {
    if (Upper(std::move(value)) == "NOSTRIP") {
      c.StripAreaCode = false;
    }
  } else if (keyword == "EDITPHONE") {
    if (value == "1") {
      c.EditAllowed = true;
    }
    if (value == "2") {
      c.EditAllowed = c.EditPermanent = true;
    }
    c.EDITPHONE = std::move(value);
  } else if (keyword == "QUICKPHONE") {
    // Only the first two lines count.
    if (c.QuickPhones.size() < kMaxQuickPhones) {
      c.QuickPhones.push_back(Upper(std::move(value)));
    }
  } else if (keyword == "VALIDGOODBYE") {
    c.VALIDGOODBYE = std::move(value);
  } else if (keyword == "EXITINFOPATH") {
    c.EXITINFOPATH = std::move(value);
  } else if (keyword == "INVALIDGOODBYE") {
    c.INVALIDGOODBYE = std::move(value);
  } else if (keyword == "LDGOODBYE") {
    c.LDGOODBYE = std::move(value);
  } else if (keyword == "YOURCITYST") {
    c.YOURCITYST = std::move(value);
  } else if (keyword == "HITANYKEY") {
    c.HITANYKEY = Upper(std::move(value));
  } else if (keyword == "SLOWMODEM") {
    c.SLOWMODEM = Upper(std::move(value));
  } else if (keyword == "DISPLAY") {
    c.DISPLAY = Upper(std::move(value));
  } else if (keyword == "FOREGROUND") {
    c.FOREGROUND = ConfigInteger(value);
  } else if (keyword == "BACKGROUND") {
    c.BACKGROUND = ConfigInteger(value);
  } else if (keyword == "WINDOWFOREGROUND") {
    c.WINDOWFOREGROUND = ConfigInteger(value);
  } else if (keyword == "WINDOWBACKGROUND") {
    c.WINDOWBACKGROUND = ConfigInteger(value);
  } else if (keyword == "WINDOWFRAME") {
    c.WINDOWFRAME = ConfigInteger(value);
  } else if (keyword == "SECLEVEL") {
    c.SECLEVEL = ConfigInteger(value);
    c.SecLevelGiven = true;
  } else if (int set = FlagSetOf(keyword); set >= 0) {
    ApplyFlagLine(run, set, std::move(value));
  } else if (keyword == "TIMELIMIT") {
    c.TIMELIMIT = ConfigInteger(value);
    c.TimeLimitGiven = true;
  } else if (keyword == "LDSTART") {
    c.LDSTART = ConfigInteger(value);
    c.LdStartGiven = true;
  } else if (keyword == "LDSTOP") {
    c.LDSTOP = ConfigInteger(value);
  } else if (keyword == "PORTDEVICE") {
    c.PORTDEVICE = std::move(value);
  }
}

void ReadConfig(Run& run) {
  const std::string contents = OpenOrAbort(run, run.ConfigFileName);
  for (const std::string& line : ConfigLines(contents)) {
    ApplyLine(run, line);
  }
  if (run.Config.SYSOPNAME.empty()) {
    throw RunEnded(Ending::kNoSysopName, run.ConfigFileName);
  }
}

}  // namespace tornelle
