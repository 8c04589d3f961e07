#include "config/config_check.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "config/config_reader.h"
#include "config/flag_pattern.h"
#include "config/writable_files.h"
#include "dropfile/exit_info_file.h"
#include "platform/port_kind.h"
#include "port/fossil_port.h"
#include "run/ending.h"
#include "run/exit_info.h"
#include "run/run.h"
#include "support/text.h"
#include "support/timing.h"

namespace tornelle {
namespace {

// Every keyword the reader knows, in the order of its table.
constexpr std::string_view kKeywords[] = {
    "SYSOPNAME",
    "SYSNAME1",
    "SYSNAME2",
    "PORT",
    "DIALPREFIX",
    "LONGDISTANCE",
    "MAXATTEMPTS",
    "MODEMTIMEOUT",
    "USERTIMEOUT",
    "MODEMINIT",
    "MODEMRESET",
    "LOGPATH",
    "USERDIR",
    "BADNUMBER",
    "MODEMSUFFIX",
    "WAITTIME",
    "OFFHOOK",
    "ONHOOK",
    "AREACODE",
    "YOURCODELD",
    "EDITPHONE",
    "QUICKPHONE",
    "VALIDGOODBYE",
    "EXITINFOPATH",
    "INVALIDGOODBYE",
    "LDGOODBYE",
    "YOURCITYST",
    "HITANYKEY",
    "SLOWMODEM",
    "DISPLAY",
    "FOREGROUND",
    "BACKGROUND",
    "WINDOWFOREGROUND",
    "WINDOWBACKGROUND",
    "WINDOWFRAME",
    "SECLEVEL",
    "AFLAG",
    "BFLAG",
    "CFLAG",
    "DFLAG",
    "TIMELIMIT",
    "LDSTART",
    "LDSTOP",
    "PORTDEVICE",
};

bool IsKeyword(std::string_view word) {
  return std::find(std::begin(kKeywords), std::end(kKeywords), word) != std::end(kKeywords);
}

bool OneOf(std::string_view word, std::initializer_list<std::string_view> set) {
  return std::find(set.begin(), set.end(), word) != set.end();
}

bool IsIntegerKeyword(std::string_view k) {
  return OneOf(k,
               {"PORT", "MAXATTEMPTS", "WAITTIME", "FOREGROUND", "BACKGROUND", "WINDOWFOREGROUND",
                "WINDOWBACKGROUND", "WINDOWFRAME", "SECLEVEL", "TIMELIMIT", "LDSTART", "LDSTOP"});
}
bool IsSecondsKeyword(std::string_view k) { return OneOf(k, {"MODEMTIMEOUT", "USERTIMEOUT"}); }
bool IsListKeyword(std::string_view k) { return OneOf(k, {"AREACODE", "QUICKPHONE"}); }
bool IsFileKeyword(std::string_view k) {
  return OneOf(k, {"LOGPATH", "USERDIR", "BADNUMBER", "VALIDGOODBYE", "EXITINFOPATH",
                   "INVALIDGOODBYE", "LDGOODBYE"});
}

std::string Upper(std::string text) {
  UpperCase(text);
  return text;
}

size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) {
    row[j] = j;
  }
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// How a value reads as a number: the conversions skip blanks and tabs in
// front and stop at the first character that cannot continue the number.
enum class NumberForm { kClean, kTrailingText, kNone };

NumberForm FormOfNumber(std::string_view value) {
  size_t i = value.find_first_not_of(" \t");
  if (i == std::string_view::npos) {
    return NumberForm::kNone;
  }
  if (value[i] == '+' || value[i] == '-') {
    ++i;
  }
  bool digits = false;
  while (i < value.size() && value[i] >= '0' && value[i] <= '9') {
    ++i, digits = true;
  }
  if (i < value.size() && value[i] == '.') {
    ++i;
    while (i < value.size() && value[i] >= '0' && value[i] <= '9') {
      ++i, digits = true;
    }
  }
  if (!digits) {
    return NumberForm::kNone;
  }
  return value.find_first_not_of(" \t", i) == std::string_view::npos ? NumberForm::kClean
                                                                     : NumberForm::kTrailingText;
}

// A value as the run holds it, quoted, with control characters named.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\r') {
      out += "<CR>";
    } else if (static_cast<unsigned char>(c) < 32) {
      out += '<';
      out += std::to_string(static_cast<unsigned char>(c));
      out += '>';
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Seconds(float seconds) {
  std::ostringstream out;
  out << seconds << (seconds == 1 ? " second" : " seconds");
  return out.str();
}

std::string TimeOfDay(int16_t hhmm) {
  char text[32];
  std::snprintf(text, sizeof text, "%d (%02d:%02d)", hhmm, hhmm / 100, hhmm % 100);
  return text;
}

bool IsTimeOfDay(int16_t hhmm) { return hhmm >= 0 && hhmm / 100 <= 23 && hhmm % 100 <= 59; }

// What a flag pattern does, flag by flag.
std::string PatternMeaning(const std::string& pattern) {
  std::string sets, clears, keeps;
  for (size_t i = 0; i < pattern.size() && i < 8; ++i) {
    const std::string flag = " " + std::to_string(i + 1);
    const char c = pattern[i];
    if (c == 'X' || c == '1') {
      sets += flag;
    }
    if (c == '-' || c == '0') {
      clears += flag;
    }
    if (c == 'N') {
      keeps += flag;
    }
  }
  std::string meaning;
  auto add = [&](const char* what, const std::string& flags) {
    if (flags.empty()) {
      return;
    }
    if (!meaning.empty()) {
      meaning += ",";
    }
    meaning += std::string(" ") + what + flags;
  };
  add("sets", sets);
  add("clears", clears);
  add("keeps", keeps);
  return meaning;
}

std::string LineList(const std::vector<int>& lines) {
  if (lines.empty()) {
    return "default";
  }
  std::string text = lines.size() == 1 ? "line " : "lines ";
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) {
      text += ',';
    }
    text += std::to_string(lines[i]);
  }
  return text;
}

class Checker {
 public:
  Checker(Platform& platform, std::string file) : run_(platform), file_(std::move(file)) {
    run_.ConfigFileName = file_;
  }

  int Check(std::ostream& out) {
    FileSystem& files = run_.Platform.files;
    std::string contents, error;
    const std::string resolved = files.Resolve(file_);
    std::unique_ptr<InputFile> file = files.OpenForReading(resolved, &error);
    if (!file || !file->ReadAll(kMaxWholeTextFile, &contents, &error)) {
      if (files.KindOf(resolved) == FileKind::kMissing) {
        error.clear();  // the name says it all
      }
      out << "Could not open " << file_ << (error.empty() ? "" : ": " + error)
          << "; a run ends at once with exit code 1.\n";
      return 1;
    }
    const std::vector<std::string> lines = ConfigLines(contents);
    for (size_t i = 0; i < lines.size(); ++i) {
      CheckLine(static_cast<int>(i + 1), lines[i]);
    }
    CheckWhole();
    CheckFiles();
    CheckPort();
    Report(out);
    return problems_.empty() ? 0 : 1;
  }

 private:
  struct Problem {
    int line;  // 0 for the file as a whole
    std::string text;
  };

  void AddProblem(int line, std::string text) { problems_.push_back({line, std::move(text)}); }

  void CheckLine(int number, const std::string& line) {
    if (line.empty() || line.front() == '%') {
      return;
    }
    if (line.front() == ' ') {
      AddProblem(number, "the line begins with a blank, so it has no keyword and is ignored");
      return;
    }
    std::optional<KeywordLine> split = SplitConfigLine(line);
    if (!split) {
      AddProblem(number, "the line is too long to hold a keyword and is ignored");
      return;
    }
    const std::string& keyword = split->keyword;
    if (!IsKeyword(keyword)) {
      UnknownKeyword(number, keyword);
      return;
    }
    if (!IsListKeyword(keyword) && !lines_of_[keyword].empty() && FlagSetOf(keyword) < 0) {
      AddProblem(number, keyword + " is given again; this line replaces line " +
                             std::to_string(lines_of_[keyword].back()));
    }
    lines_of_[keyword].push_back(number);
    if (split->value.empty()) {
      AddProblem(number, keyword + " has no value" +
                             (line.find(' ') == std::string::npos
                                  ? " (a blank separates the keyword from its value)"
                                  : ""));
    }
    CheckValue(number, keyword, split->value);
    if (int set = FlagSetOf(keyword); set >= 0) {
      FlagLine(number, set, split->value);
      return;
    }
    ApplyConfigLine(run_, keyword, split->value);
  }

  void UnknownKeyword(int number, const std::string& keyword) {
    std::string text = keyword + " is not a keyword, the line is ignored";
    const size_t tab = keyword.find('\t');
    const std::string nearest = NearestKeyword(keyword.substr(0, tab));
    if (!nearest.empty()) {
      text += "; did you mean " + nearest + "?";
    }
    if (tab != std::string::npos) {
      text += " A tab does not separate keyword and value: use a blank";
    }
    AddProblem(number, text);
  }

  void CheckValue(int number, const std::string& keyword, const std::string& value) {
    if (value.empty()) {
      return;
    }
    if (IsIntegerKeyword(keyword) || IsSecondsKeyword(keyword)) {
      CheckNumber(number, keyword, value);
    }
    if (IsFileKeyword(keyword) &&
        (value.front() == ' ' || value.back() == ' ' || value.back() == '\t')) {
      AddProblem(number,
                 keyword + " " + Quoted(value) + ": the blanks around the name are part of it");
    }
    const std::string upper = Upper(value);
    auto expect = [&](std::initializer_list<std::string_view> known, const std::string& effect) {
      if (!OneOf(upper, known)) {
        AddProblem(number, keyword + " " + Quoted(value) + ": " + effect);
      }
    };
    if (keyword == "LONGDISTANCE") {
      expect({"NOLDCALL", "LDCALL"},
             "only NOLDCALL refuses long-distance call-backs; this value allows them");
    } else if (keyword == "YOURCODELD") {
      expect({"NOSTRIP"}, "only NOSTRIP has an effect (it keeps the area code in the number)");
    } else if (keyword == "EDITPHONE") {
      expect({"0", "1", "2"},
             "0, 1 or 2 (no new numbers; new numbers; new numbers that replace the data phone)");
    } else if (keyword == "QUICKPHONE") {
      expect({"HOMEPHONE", "DATAPHONE"}, "the menu offers HOMEPHONE or DATAPHONE only");
    } else if (keyword == "HITANYKEY") {
      expect({"YES", "NO"}, "only YES adds the pause at the end");
    } else if (keyword == "SLOWMODEM") {
      expect({"ON", "OFF"}, "only OFF sends MODEMINIT in one piece");
    } else if (keyword == "DISPLAY") {
      // Any other word selects the plain output; only a near miss is a slip.
      if (upper != "DIRECT" && EditDistance(upper, "DIRECT") <= 2) {
        AddProblem(number, keyword + " " + Quoted(value) +
                               ": did you mean DIRECT? Only DIRECT selects the windowed screen");
      }
    } else if ((keyword == "MODEMINIT" || keyword == "MODEMRESET") && upper != "NOATZ" &&
               upper.back() != '|') {
      AddProblem(number, keyword + " " + Quoted(value) +
                             " does not end in |, so the modem sees no carriage return after it");
    }
  }

  void CheckNumber(int number, const std::string& keyword, const std::string& value) {
    const NumberForm form = FormOfNumber(value);
    const std::string heading = keyword + " " + Quoted(value);
    const bool is_time = keyword == "LDSTART" || keyword == "LDSTOP";
    std::ostringstream read;
    if (IsSecondsKeyword(keyword)) {
      read << ConfigSeconds(value);
    } else {
      read << ConfigInteger(value);
    }
    if (form == NumberForm::kNone) {
      AddProblem(number, heading + " is not a number; a run takes 0");
    } else if (form == NumberForm::kTrailingText) {
      AddProblem(number, heading + " is not a number; a run reads " + read.str() +
                             (is_time ? " (write a time of day as HHMM, such as 2300)" : ""));
    } else if (IsIntegerKeyword(keyword) && std::abs(std::atof(value.c_str())) > 32767.5) {
      AddProblem(number, heading + " is beyond -32768 to 32767; a run takes " + read.str());
    }
  }

  // A flag line reads the drop file as it is now; the check does the same
  // when the file is there, and only looks at the pattern when it is not.
  void FlagLine(int number, int set, const std::string& value) {
    const std::string pattern = Upper(value);
    flag_patterns_[set] = pattern;
    const std::string& keyword = std::string(kFlagKeywords[set]);
    const bool valid_characters = pattern.find_first_not_of("XN-01") == std::string::npos;
    if (!valid_characters) {
      AddProblem(number, keyword + " " + Quoted(value) +
                             " holds characters other than X - N 0 1; a run ignores the line");
    } else if (pattern.size() != 8) {
      AddProblem(number, keyword + " " + Quoted(value) + " has " + std::to_string(pattern.size()) +
                             " characters; a pattern has one per flag, eight in all");
    }
    if (!first_flag_line_) {
      first_flag_line_ = number;
    }
    if (!DropFileReadable()) {
      drop_file_needed_at_ = drop_file_needed_at_ ? drop_file_needed_at_ : number;
      return;
    }
    ApplyConfigLine(run_, keyword, value);
  }

  bool DropFileReadable() {
    FileSystem& files = run_.Platform.files;
    ExitInfoRecord record;
    std::string error;
    return !run_.Config.EXITINFOPATH.empty() &&
           LoadExitInfo(files, files.Resolve(run_.Config.EXITINFOPATH), &record, &error);
  }

  // What only the whole file can tell.
  void CheckWhole() {
    const DoorConfig& c = run_.Config;
    if (c.SYSOPNAME.empty()) {
      AddProblem(0, "SYSOPNAME is missing or empty; every run ends at once with exit code 3");
    }
    if (lines_of_["AREACODE"].size() > kMaxAreaCodes) {
      AddProblem(lines_of_["AREACODE"][kMaxAreaCodes],
                 "more than five AREACODE lines; this one and those after it are dropped");
    }
    if (lines_of_["QUICKPHONE"].size() > kMaxQuickPhones) {
      AddProblem(lines_of_["QUICKPHONE"][kMaxQuickPhones],
                 "more than two QUICKPHONE lines; this one and those after it are dropped");
    }
    if (c.MAXATTEMPTS < 1) {
      AddProblem(Last("MAXATTEMPTS"), "MAXATTEMPTS is " + std::to_string(c.MAXATTEMPTS) +
                                          ": no call-back would ever be dialled");
    }
    if (c.USERTIMEOUT <= 0) {
      AddProblem(Last("USERTIMEOUT"),
                 "USERTIMEOUT is " + Seconds(c.USERTIMEOUT) +
                     ": every line input of a remote caller would end at once as inactivity");
    }
    if (c.MODEMTIMEOUT <= 0) {
      AddProblem(Last("MODEMTIMEOUT"), "MODEMTIMEOUT is " + Seconds(c.MODEMTIMEOUT) +
                                           ": no dial attempt would wait for the connection");
    }
    if (c.DIALPREFIX.empty()) {
      AddProblem(Last("DIALPREFIX"), "DIALPREFIX is empty: the modem gets no dial command");
    }
    CheckRanges();
    const std::vector<int>& exitinfo = lines_of_["EXITINFOPATH"];
    if (first_flag_line_ && !exitinfo.empty() && exitinfo.front() > first_flag_line_) {
      AddProblem(first_flag_line_,
                 "this flag line reads the drop file exitinfo.bbs, since EXITINFOPATH comes "
                 "later (line " +
                     std::to_string(exitinfo.front()) + "); put EXITINFOPATH first");
    }
  }

  void CheckRanges() {
    const DoorConfig& c = run_.Config;
    auto below = [&](const char* keyword, int value, int least, const std::string& why) {
      if (value < least) {
        AddProblem(Last(keyword), std::string(keyword) + " " + why);
      }
    };
    below("PORT", c.PORT, 0, "is negative: there is no such port");
    below("WAITTIME", c.WAITTIME, 0, "is negative");
    below("SECLEVEL", c.SECLEVEL, 0, "is negative: security levels count from 0");
    below("TIMELIMIT", c.TIMELIMIT, 0, "is negative");
    below("WINDOWFRAME", c.WINDOWFRAME, 0, "is negative: frame styles are 0 to 4");
    auto colour = [&](const char* keyword, int value, int most, const std::string& what) {
      if (value < 0 || value > most) {
        AddProblem(Last(keyword), std::string(keyword) + " " + std::to_string(value) +
                                      " is out of range: " + what);
      }
    };
    colour("FOREGROUND", c.FOREGROUND, 31, "0-15 are colours, 16-31 the same blinking");
    colour("WINDOWFOREGROUND", c.WINDOWFOREGROUND, 31, "0-15 are colours, 16-31 the same blinking");
    colour("BACKGROUND", c.BACKGROUND, 7, "backgrounds are 0-7");
    colour("WINDOWBACKGROUND", c.WINDOWBACKGROUND, 7, "backgrounds are 0-7");
    if (c.Direct() && (c.FOREGROUND & 15) == (c.BACKGROUND & 7)) {
      AddProblem(Last("FOREGROUND"),
                 "FOREGROUND and BACKGROUND are the same colour: the "
                 "local screen's text is invisible");
    }
    for (const char* keyword : {"LDSTART", "LDSTOP"}) {
      const int16_t value = std::string_view(keyword) == "LDSTART" ? c.LDSTART : c.LDSTOP;
      if (!IsTimeOfDay(value)) {
        AddProblem(Last(keyword), std::string(keyword) + " " + std::to_string(value) +
                                      " is no time of day: write HHMM from 0000 to 2359");
      }
    }
    if (!c.LdStartGiven && !lines_of_["LDSTOP"].empty()) {
      AddProblem(Last("LDSTOP"), "LDSTOP without LDSTART: there is no long-distance window");
    }
  }

  int Last(const std::string& keyword) {
    const std::vector<int>& lines = lines_of_[keyword];
    return lines.empty() ? 0 : lines.back();
  }

  void CheckFiles() {
    const DoorConfig& c = run_.Config;
    FileSystem& files = run_.Platform.files;
    if (drop_file_needed_at_ || !DropFileReadable()) {
      AddProblem(drop_file_needed_at_ ? drop_file_needed_at_ : Last("EXITINFOPATH"),
                 "the drop file " + Quoted(c.EXITINFOPATH) +
                     " cannot be read (missing, or shorter than one record); the board must "
                     "write it before it starts the door, or the run ends with exit code 1");
    }
    if (c.LOGPATH.empty()) {
      AddProblem(Last("LOGPATH"), "LOGPATH is not set: no outcome is ever logged");
    }
    CheckWritable();
    if (c.UserDirGiven) {
      std::string error;
      std::unique_ptr<InputFile> dupes = files.OpenForReading(files.Resolve(c.USERDIR), &error);
      uint64_t size = 0;
      if (dupes && dupes->Size(&size, &error) && size % 60) {
        AddProblem(Last("USERDIR"), "the duplicate-number file " + Quoted(c.USERDIR) +
                                        " is not a whole number of 60-byte records");
      }
    }
    CheckShown("VALIDGOODBYE", c.VALIDGOODBYE, "after a correct password");
    CheckShown("INVALIDGOODBYE", c.INVALIDGOODBYE, "after three wrong passwords");
    if (c.LONGDISTANCE == "NOLDCALL" || c.LdStartGiven) {
      CheckShown("LDGOODBYE", c.LDGOODBYE, "when a long-distance call-back is refused");
    }
  }

  // Every file and directory a run writes, for the user running the check.
  void CheckWritable() {
    for (const WriteProblem& problem : WriteProblems(run_.Platform.files, run_.Config)) {
      AddProblem(Last(problem.keyword), problem.text);
    }
  }

  // A goodbye file: the run ends with exit code 1 where it cannot show it.
  void CheckShown(const std::string& keyword, const std::string& name, const std::string& when) {
    FileSystem& files = run_.Platform.files;
    if (name.empty()) {
      AddProblem(Last(keyword), keyword + " is not set: the file to show " + when +
                                    " cannot be opened, and the run ends with exit code 1");
    } else if (!FileExists(files, files.Resolve(name))) {
      AddProblem(Last(keyword), keyword + " " + Quoted(name) + " does not exist: the run ends " +
                                    "with exit code 1 " + when);
    }
  }

  void CheckPort() {
    const std::string device = PortDeviceName(run_.Config);
    if (KindOfPort(device) == PortKind::kStdio) {
      port_result_ = "the line on standard input and output; not opened by the check";
      return;
    }
    std::string error;
    std::unique_ptr<SerialDriver> driver = run_.Platform.ports.Open(device, &error);
    if (!driver) {
      AddProblem(Last(run_.Config.PORTDEVICE ? "PORTDEVICE" : "PORT"),
                 "the port " + device + " cannot be opened" + (error.empty() ? "" : ": " + error) +
                     "; a run ends with exit code 6 (NO FOSSIL)");
      port_result_ = "cannot be opened";
      return;
    }
    driver.reset();
    port_result_ = "opened and closed again";
  }

  // The value of each keyword as the run will use it.
  std::string Value(std::string_view k) {
    const DoorConfig& c = run_.Config;
    auto text = [&](const std::string& v) { return Quoted(v); };
    auto list = [&](const std::vector<std::string>& v) {
      std::string out;
      for (const std::string& entry : v) {
        out += (out.empty() ? "" : ", ") + Quoted(entry);
      }
      return out.empty() ? std::string("none") : out;
    };
    auto given = [&](bool is_given, const std::string& v) {
      return is_given ? v : std::string("not set");
    };
    if (k == "SYSOPNAME") {
      return text(c.SYSOPNAME);
    }
    if (k == "SYSNAME1") {
      return text(c.SYSNAME1);
    }
    if (k == "SYSNAME2") {
      return text(c.SYSNAME2);
    }
    if (k == "PORT") {
      return std::to_string(c.PORT);
    }
    if (k == "DIALPREFIX") {
      return text(c.DIALPREFIX);
    }
    if (k == "LONGDISTANCE") {
      return text(c.LONGDISTANCE);
    }
    if (k == "MAXATTEMPTS") {
      return std::to_string(c.MAXATTEMPTS);
    }
    if (k == "MODEMTIMEOUT") {
      return Seconds(c.MODEMTIMEOUT);
    }
    if (k == "USERTIMEOUT") {
      return Seconds(c.USERTIMEOUT);
    }
    if (k == "MODEMINIT") {
      return text(c.MODEMINIT);
    }
    if (k == "MODEMRESET") {
      return text(c.MODEMRESET);
    }
    if (k == "LOGPATH") {
      return text(c.LOGPATH);
    }
    if (k == "USERDIR") {
      return given(c.UserDirGiven, text(c.USERDIR));
    }
    if (k == "BADNUMBER") {
      return given(c.BadNumberGiven, text(c.BADNUMBER));
    }
    if (k == "MODEMSUFFIX") {
      return text(c.MODEMSUFFIX);
    }
    if (k == "WAITTIME") {
      return Seconds(c.WAITTIME);
    }
    if (k == "OFFHOOK") {
      return text(c.OFFHOOK);
    }
    if (k == "ONHOOK") {
      return text(c.ONHOOK);
    }
    if (k == "AREACODE") {
      return list(c.AreaCodes);
    }
    if (k == "YOURCODELD") {
      return c.StripAreaCode ? "strip the area code" : "NOSTRIP";
    }
    if (k == "EDITPHONE") {
      return text(c.EDITPHONE) + (c.EditPermanent ? " (new numbers, kept as the data phone)"
                                  : c.EditAllowed ? " (new numbers, for this call only)"
                                                  : " (no new numbers)");
    }
    if (k == "QUICKPHONE") {
      return list(c.QuickPhones);
    }
    if (k == "VALIDGOODBYE") {
      return text(c.VALIDGOODBYE);
    }
    if (k == "EXITINFOPATH") {
      return text(c.EXITINFOPATH);
    }
    if (k == "INVALIDGOODBYE") {
      return text(c.INVALIDGOODBYE);
    }
    if (k == "LDGOODBYE") {
      return text(c.LDGOODBYE);
    }
    if (k == "YOURCITYST") {
      return text(c.YOURCITYST);
    }
    if (k == "HITANYKEY") {
      return text(c.HITANYKEY);
    }
    if (k == "SLOWMODEM") {
      return text(c.SLOWMODEM);
    }
    if (k == "DISPLAY") {
      return text(c.DISPLAY) + (c.Direct() ? " (windowed)" : " (plain)");
    }
    if (k == "FOREGROUND") {
      return std::to_string(c.FOREGROUND);
    }
    if (k == "BACKGROUND") {
      return std::to_string(c.BACKGROUND);
    }
    if (k == "WINDOWFOREGROUND") {
      return std::to_string(c.WINDOWFOREGROUND);
    }
    if (k == "WINDOWBACKGROUND") {
      return std::to_string(c.WINDOWBACKGROUND);
    }
    if (k == "WINDOWFRAME") {
      return std::to_string(c.WINDOWFRAME);
    }
    if (k == "SECLEVEL") {
      return given(c.SecLevelGiven, std::to_string(c.SECLEVEL));
    }
    if (int set = FlagSetOf(k); set >= 0) {
      return FlagValue(set);
    }
    if (k == "TIMELIMIT") {
      return given(c.TimeLimitGiven, std::to_string(c.TIMELIMIT));
    }
    if (k == "LDSTART") {
      return given(c.LdStartGiven, TimeOfDay(c.LDSTART));
    }
    if (k == "LDSTOP") {
      return TimeOfDay(c.LDSTOP);
    }
    if (k == "PORTDEVICE") {
      return (c.PORTDEVICE ? Quoted(*c.PORTDEVICE) : PortDeviceName(c) + " (from PORT)") + ": " +
             port_result_;
    }
    return "";
  }

  std::string FlagValue(int set) {
    const std::string& pattern = flag_patterns_[set];
    if (pattern.empty() && lines_of_[std::string(kFlagKeywords[set])].empty()) {
      return "not set";
    }
    std::string value = Quoted(pattern) + PatternMeaning(pattern);
    if (run_.Config.FlagGiven[set]) {
      char bits[16];
      std::snprintf(bits, sizeof bits, "%u", run_.Config.NewFlags[set]);
      value += "; with the drop file as it is now, byte " + std::string(bits);
    }
    return value;
  }

  void Report(std::ostream& out) {
    out << "Settings read from " << file_ << ", as a run will use them:\n";
    for (std::string_view keyword : kKeywords) {
      char head[40];
      std::snprintf(head, sizeof head, "  %-17s %-10s ", std::string(keyword).c_str(),
                    LineList(lines_of_[std::string(keyword)]).c_str());
      out << head << Value(keyword) << "\n";
    }
    std::stable_sort(problems_.begin(), problems_.end(),
                     [](const Problem& a, const Problem& b) { return a.line < b.line; });
    if (problems_.empty()) {
      out << "No problems found.\n";
      return;
    }
    out << "\nProblems:\n";
    for (const Problem& problem : problems_) {
      out << file_ << ":";
      if (problem.line > 0) {
        out << problem.line << ":";
      }
      out << " " << problem.text << "\n";
    }
    out << problems_.size() << (problems_.size() == 1 ? " problem" : " problems") << " found.\n";
  }

  Run run_;
  std::string file_;
  std::map<std::string, std::vector<int>> lines_of_;
  std::string flag_patterns_[kFlagSets];
  int first_flag_line_ = 0;
  int drop_file_needed_at_ = 0;
  std::string port_result_;
  std::vector<Problem> problems_;
};

}  // namespace

std::string NearestKeyword(std::string_view word) {
  std::string_view best;
  size_t best_distance = 3;  // more than two slips is no slip
  for (std::string_view keyword : kKeywords) {
    // "PORT=2" or "PORT:" : a known keyword with something glued to it.
    if (word.size() > keyword.size() && word.substr(0, keyword.size()) == keyword &&
        !(word[keyword.size()] >= 'A' && word[keyword.size()] <= 'Z')) {
      return std::string(keyword);
    }
    const size_t distance = EditDistance(word, keyword);
    if (distance < best_distance && distance < keyword.size() / 2 + 1) {
      best = keyword;
      best_distance = distance;
    }
  }
  return std::string(best);
}

int CheckConfiguration(Platform& platform, const std::string& file, std::ostream& out) {
  Checker checker(platform, file);
  return checker.Check(out);
}

}  // namespace tornelle
