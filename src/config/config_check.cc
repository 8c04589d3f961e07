/*
 * Reads a configuration file as a run would and prints the value of each keyword, followed by
 * notes and problems with their line numbers. Each known line is checked and then applied to a
 * DoorConfig through ApplyConfigLine, so the later checks judge the values a run would hold and
 * not the text. The order matters: the pass over the lines fills the configuration and the line
 * numbers by keyword, the checks of the whole, the files and the port build on both, and the
 * report comes last because it prints what the port check found. Problems make the result 1; notes
 * leave it at 0.
 */
#include "config/config_check.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "config/config_number.h"
#include "config/config_reader.h"
#include "config/flag_pattern.h"
#include "config/keyword_table.h"
#include "config/writable_files.h"
#include "dropfile/exit_info_file.h"
#include "dropfile/password_on_file.h"
#include "platform/port_kind.h"
#include "port/line.h"
#include "run/ending.h"
#include "run/exit_info.h"
#include "support/nearest_word.h"
#include "support/text.h"
#include "support/timing.h"

namespace tornelle {
namespace {

// True when `word` is one of the blank-separated `words`.
bool OneOf(std::string_view word, std::string_view words) {
  while (!words.empty()) {
    // The last word has no blank after it; find then gives npos, which is cut down to the length
    // of what is left.
    const size_t blank = std::min(words.find(' '), words.size());
    if (words.substr(0, blank) == word) {
      return true;
    }
    // Drops the word and its blank. The limit matters at the last word, where blank + 1 would
    // reach past the end and remove_prefix would be undefined.
    words.remove_prefix(std::min(blank + 1, words.size()));
  }
  return false;
}

// Takes a copy, so the caller keeps the value as written for its messages.
std::string Upper(std::string text) {
  UpperCase(text);
  return text;
}

// A value as the run holds it, quoted, with control characters named.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\r') {
      out += "<CR>";
    } else if (static_cast<unsigned char>(c) < 32) {
      // The cast keeps bytes above 127 out of this branch, since a signed char would make them
      // negative and so less than 32. A tab comes out as <9>, an accented letter unchanged.
      out += '<';
      out += std::to_string(static_cast<unsigned char>(c));
      out += '>';
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The stream prints no trailing zeros: 30 gives "30 seconds", 0.5 gives "0.5 seconds" and 1 gives
// "1 second".
std::string Seconds(float seconds) {
  std::ostringstream out;
  out << seconds << (seconds == 1 ? " second" : " seconds");
  return out.str();
}

// Shows the number and how it is read as a time: 930 gives "930 (09:30)".
std::string TimeOfDay(int16_t hhmm) {
  char text[32];
  std::snprintf(text, sizeof text, "%d (%02d:%02d)", hhmm, hhmm / 100, hhmm % 100);
  return text;
}

// 2400 fails on the hour and 1275 on the minutes. The test for a negative value is needed by
// itself: -30 has hour 0 and remainder -30, which would pass both limits.
bool IsTimeOfDay(int16_t hhmm) { return hhmm >= 0 && hhmm / 100 <= 23 && hhmm % 100 <= 59; }

// What a flag pattern does, flag by flag.
std::string PatternMeaning(const std::string& pattern) {
  std::string sets, clears, keeps;
  // Position i stands for flag i + 1. Characters past the eighth have no flag and are left out.
  for (size_t i = 0; i < pattern.size() && i < 8; ++i) {
    const std::string flag = {' ', static_cast<char>('1' + i)};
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
  // Joins the groups that are not empty. "XN-01NNN" gives " sets 1 5, clears 3 4, keeps 2 6 7 8",
  // with the leading blank that separates it from the quoted pattern in the report.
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

// The state of one check. Nothing is reset between calls, so an object serves for a single Check;
// a second one would add its findings to those of the first.
class Checker {
 public:
  Checker(Platform& platform, std::string file) : platform_(platform), file_(std::move(file)) {
    // Uses file_ because the parameter has already been moved from.
    config_.ConfigFileName = file_;
  }

  // Returns 1 when the file cannot be read or a problem was found, otherwise 0. A file that cannot
  // be read ends the check before any report, since there are no settings to show.
  int Check(std::ostream& out) {
    FileSystem& files = platform_.files;
    std::string contents, error;
    // Opening uses the resolved path, while the messages name the file as the user gave it.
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
      // Lines are numbered from 1, which leaves 0 free to mean the file as a whole.
      CheckLine(static_cast<int>(i + 1), lines[i]);
    }
    // These three need every line applied first. CheckPort also has to come before Report, which
    // prints its result.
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
  // Worth knowing, but no reason to change the file: the exit code stays 0.
  void AddNote(int line, std::string text) { notes_.push_back({line, std::move(text)}); }

  // Sorts out the lines a run would ignore, each kind with its own message, and hands the rest on
  // with their keyword row. Empty lines and those starting with % are passed over in silence.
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
    const Keyword* keyword = FindKeyword(split->keyword);
    if (keyword == nullptr) {
      UnknownKeyword(number, split->keyword);
      return;
    }
    // Whether the line has a blank at all decides if the message for an empty value also explains
    // how keyword and value are separated.
    CheckKeywordLine(number, *keyword, split->value, line.find(' ') != std::string::npos);
  }

  void CheckKeywordLine(int number, const Keyword& keyword, const std::string& value,
                        bool has_blank) {
    const std::string name(keyword.name);
    std::vector<int>& lines = lines_of_[name];
    // Only keywords with a single value are replaced by a later line. Lists collect their lines
    // and flag sets are left out, so neither gets this note.
    if (!IsList(keyword) && !FlagSetOf(keyword) && !lines.empty()) {
      AddNote(number,
              name + " is given again; this line replaces line " + std::to_string(lines.back()));
    }
    // Comes after the note, which needs the line before this one in lines.back(), and before the
    // area code check, where a size of 1 means the first such line.
    lines.push_back(number);
    if (value.empty()) {
      AddProblem(number, name + " has no value" +
                             (has_blank ? "" : " (a blank separates the keyword from its value)"));
    }
    CheckValue(number, keyword, value);
    if (name == "AREACODE") {
      CheckAreaCode(number, value, lines.size() == 1);
    }
    // Flag lines take their own way, because applying one reads the drop file, which may not be
    // there during a check.
    if (std::optional<int> set = FlagSetOf(keyword)) {
      FlagLine(number, name, *set, value);
      return;
    }
    // Applied even when a problem was just reported, so that the report shows what a run would
    // make of the faulty value.
    ApplyConfigLine(platform_.files, config_, drop_file_, name, value);
  }

  void UnknownKeyword(int number, const std::string& keyword) {
    std::string text = keyword + " is not a keyword, the line is ignored";
    const size_t tab = keyword.find('\t');
    // A tab stays inside the keyword, because only a blank separates it from the value. The search
    // takes the part before the tab, or the whole word when there is none: substr with npos runs
    // to the end.
    const std::string nearest = NearestKeyword(keyword.substr(0, tab));
    if (!nearest.empty()) {
      text += "; did you mean " + nearest + "?";
    }
    if (tab != std::string::npos) {
      text += " A tab does not separate keyword and value: use a blank";
    }
    AddProblem(number, text);
  }

  void CheckValue(int number, const Keyword& keyword, const std::string& value) {
    // Already reported by the caller as having no value. Returning here also keeps front() and
    // back() below from being called on an empty string.
    if (value.empty()) {
      return;
    }
    const std::string heading = std::string(keyword.name) + " " + Quoted(value);
    if (IsNumber(keyword.kind)) {
      CheckNumber(number, keyword, heading, value);
    }
    if (keyword.kind == ValueKind::kFileName &&
        (value.front() == ' ' || value.back() == ' ' || value.back() == '\t')) {
      AddProblem(number, heading + ": the blanks around the name are part of it");
    }
    // Words are compared in upper case, while the messages quote the value as it was written.
    const std::string upper = Upper(value);
    if (!keyword.words.empty() && IsSlip(keyword, upper)) {
      AddProblem(number, heading + ": " + std::string(keyword.otherwise));
    }
    // NOATZ is a word of its own and not a command for the modem, so it needs no | at its end.
    if (keyword.kind == ValueKind::kModemCommand && upper != "NOATZ" && upper.back() != '|') {
      AddProblem(number,
                 heading + " does not end in |, so the modem sees no carriage return after it");
    }
  }

  // An area code that is not three digits never matches a number; the
  // first is the board's own, added to every seven-digit number.
  void CheckAreaCode(int number, const std::string& value, bool first) {
    if (value.empty() || IsAreaCode(value)) {
      return;
    }
    AddProblem(number, "AREACODE " + Quoted(value) + " is not three digits; a run ignores it" +
                           (first ? ", so the board has no area code of its own and seven-digit "
                                    "numbers get none"
                                  : ""));
  }

  // A value that is none of the keyword's words; where any other value is
  // fine, only a near miss of one.
  static bool IsSlip(const Keyword& keyword, const std::string& upper) {
    if (OneOf(upper, keyword.words)) {
      return false;
    }
    // Without slips_only, whatever is not a listed word counts as a slip. With it other text is
    // allowed, and only a value within two edits of the listed text is taken for a typing error.
    return !keyword.slips_only || EditDistance(upper, keyword.words) <= 2;
  }

  void CheckNumber(int number, const Keyword& keyword, const std::string& heading,
                   const std::string& value) {
    const ScannedNumber scanned = ScanNumber(value);
    // Holds the value a run would take from this text, read with the run's own conversions, so
    // that the messages can name it.
    std::ostringstream read;
    if (keyword.kind == ValueKind::kSeconds) {
      read << ConfigSeconds(value);
    } else {
      read << ConfigInteger(value);
    }
    if (!scanned.found) {
      AddProblem(number, heading + " is not a number; a run takes 0");
    } else if (scanned.trailing_text) {
      AddProblem(number, heading + " is not a number; a run reads " + read.str() +
                             (keyword.kind == ValueKind::kTimeOfDay
                                  ? " (write a time of day as HHMM, such as 2300)"
                                  : ""));
    } else if (IsInteger(keyword.kind) && std::abs(scanned.value) > 32767.5) {
      AddProblem(number, heading + " is beyond -32768 to 32767; a run takes " + read.str());
    }
  }

  // A flag line reads the drop file as it is now; the check does the same
  // when the file is there, and only looks at the pattern when it is not.
  void FlagLine(int number, const std::string& keyword, int set, const std::string& value) {
    const std::string pattern = Upper(value);
    // Kept before any check, so that the report can show the pattern even when it is invalid or
    // the drop file is not there. A later line for the same set overwrites it.
    flag_patterns_[set] = pattern;
    // Digits and signs are looked at first and the length only when they are all valid, so a
    // pattern gets at most one of the two messages.
    const bool valid_characters = pattern.find_first_not_of("XN-01") == std::string::npos;
    if (!valid_characters) {
      AddProblem(number, keyword + " " + Quoted(value) +
                             " holds characters other than X - N 0 1; a run keeps the set's flags "
                             "as they are");
    } else if (pattern.size() != 8) {
      AddProblem(number, keyword + " " + Quoted(value) + " has " + std::to_string(pattern.size()) +
                             " characters; a pattern has one per flag, eight in all");
    }
    if (!first_flag_line_) {
      first_flag_line_ = number;
    }
    if (!DropFileReadable(nullptr)) {
      // The path is stored as it stands at this line, since a later EXITINFOPATH may change it.
      // CheckDropFileOfFlagLines compares the two once the whole file is read.
      unread_flag_lines_.push_back({number, config_.EXITINFOPATH});
      return;
    }
    ApplyConfigLine(platform_.files, config_, drop_file_, keyword, value);
  }

  bool DropFileReadable(std::string* error) { return DropFile(error).has_value(); }

  // Loads the record anew on each call and leaves drop_file_ alone, which belongs to the flag
  // lines. An empty path gives nothing and sets no error text.
  std::optional<ExitInfoRecord> DropFile(std::string* error = nullptr) {
    FileSystem& files = platform_.files;
    ExitInfoRecord record;
    std::string ignored;
    if (config_.EXITINFOPATH.empty() ||
        !LoadExitInfo(files, files.Resolve(config_.EXITINFOPATH), &record,
                      error ? error : &ignored)) {
      return std::nullopt;
    }
    return record;
  }

  // The drop file is the board's, there only while a caller is on: its
  // absence between calls is no fault of the configuration.
  void CheckDropFile() {
    const std::string& name = config_.EXITINFOPATH;
    FileSystem& files = platform_.files;
    std::string error;
    if (name.empty() || DropFileReadable(&error)) {
      return;
    }
    const std::string resolved = files.Resolve(name);
    // A bare file name has an empty parent path, which stands for the current directory.
    std::string dir = std::filesystem::path(resolved).parent_path().string();
    if (dir.empty()) {
      dir = ".";
    }
    const std::string heading = "the drop file " + Quoted(name);
    // Tells three cases apart: without the directory the file can never appear, a problem; a
    // missing file alone is normal between calls, a note; a file that is there but cannot be
    // loaded is a problem again.
    if (files.KindOf(dir) != FileKind::kDirectory) {
      AddProblem(Last("EXITINFOPATH"), heading + " cannot be there: the directory " + Quoted(dir) +
                                           " does not exist; every run ends with exit code 1");
    } else if (files.KindOf(resolved) == FileKind::kMissing) {
      AddNote(Last("EXITINFOPATH"),
              heading +
                  " is not there now; the board writes it before it starts the door (for a "
                  "trial, tornelle-admin dropfile new " +
                  name + " makes one), and a run without it ends with exit code 1");
    } else {
      AddProblem(Last("EXITINFOPATH"),
                 heading + " cannot be read: " + error + "; the run ends with exit code 1");
    }
  }

  // A flag line reads the drop file EXITINFOPATH names at that line. The
  // last one is told at its own line; one given earlier that a flag line
  // cannot read ends every run there. (A flag line before any EXITINFOPATH
  // is told apart.)
  void CheckDropFileOfFlagLines() {
    const std::vector<int>& exitinfo = lines_of_["EXITINFOPATH"];
    for (const UnreadFlagLine& flag : unread_flag_lines_) {
      // Skips flag lines before the first EXITINFOPATH, which CheckWhole reports, and those whose
      // path is still the final one, which CheckDropFile reports.
      if (!exitinfo.empty() && flag.line > exitinfo.front() &&
          flag.drop_file != config_.EXITINFOPATH) {
        AddProblem(flag.line, "this flag line reads the drop file " + Quoted(flag.drop_file) +
                                  " (the EXITINFOPATH given before it), which cannot be read; "
                                  "every run ends here with exit code 1");
        // A run would end at this line and never reach the next, so one message is enough.
        return;
      }
    }
  }

  // What only the whole file can tell.
  void CheckWhole() {
    const DoorConfig& c = config_;
    if (c.SYSOPNAME.empty()) {
      AddProblem(0, "SYSOPNAME is missing or empty; every run ends at once with exit code 3");
    }
    CheckListLengths();
    // Looks at the value in force and not at a line, so an unsuitable value is found wherever it
    // came from. Last gives the line to blame, or 0 when no line set it.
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

  void CheckListLengths() {
    // Indexed by the limit of a list, so no keyword row may allow more than five lines unless this
    // table grows with it.
    constexpr std::string_view kCounts[] = {"no", "one", "two", "three", "four", "five"};
    for (const Keyword& keyword : Keywords()) {
      const std::vector<int>& lines = lines_of_[std::string(keyword.name)];
      if (IsList(keyword) && lines.size() > keyword.most) {
        // The index counts from 0, so this is the first line past the limit: where three are
        // allowed, lines[3] is the fourth.
        AddProblem(lines[keyword.most], "more than " + std::string(kCounts[keyword.most]) + " " +
                                            std::string(keyword.name) +
                                            " lines; this one and those after it are dropped");
      }
    }
  }

  void CheckRanges() {
    for (const Keyword& keyword : Keywords()) {
      // Picks the rows whose field is an int16_t member of DoorConfig. For any other type get_if
      // gives null and the row is passed over.
      if (const auto* field = std::get_if<int16_t DoorConfig::*>(&keyword.field)) {
        CheckRange(keyword, config_.*(*field));
      }
    }
    const DoorConfig& c = config_;
    // The masks leave out the blink part of the foreground, so a blinking 20 counts as colour 4
    // and collides with background 4. Only the DIRECT display is looked at.
    if (c.Direct() && (c.FOREGROUND & 15) == (c.BACKGROUND & 7)) {
      AddProblem(Last("FOREGROUND"),
                 "FOREGROUND and BACKGROUND are the same colour: the "
                 "local screen's text is invisible");
    }
    if (!c.LdStartGiven && !lines_of_["LDSTOP"].empty()) {
      AddProblem(Last("LDSTOP"), "LDSTOP without LDSTART: there is no long-distance window");
    }
  }

  // The range of an integer keyword, as its kind or its row sets it.
  void CheckRange(const Keyword& keyword, int16_t value) {
    const std::string name(keyword.name);
    const std::string shown = name + " " + std::to_string(value);
    // The first branch that fits wins, so a keyword with its own text for negative values gets
    // that text instead of the range message of its kind.
    if (!keyword.negative.empty() && value < 0) {
      AddProblem(Last(name), name + " " + std::string(keyword.negative));
    } else if (keyword.kind == ValueKind::kForeground && (value < 0 || value > 31)) {
      AddProblem(Last(name), shown + " is out of range: 0-15 are colours, 16-31 the same blinking");
    } else if (keyword.kind == ValueKind::kBackground && (value < 0 || value > 7)) {
      AddProblem(Last(name), shown + " is out of range: backgrounds are 0-7");
    } else if (keyword.kind == ValueKind::kTimeOfDay && !IsTimeOfDay(value)) {
      AddProblem(Last(name), shown + " is no time of day: write HHMM from 0000 to 2359");
    }
  }

  // The line that decided the value, as later lines replace earlier ones, or 0 for a keyword never
  // given. The lookup may add an empty list to the map, which reads the same as no entry.
  int Last(const std::string& keyword) {
    const std::vector<int>& lines = lines_of_[keyword];
    return lines.empty() ? 0 : lines.back();
  }

  void CheckFiles() {
    const DoorConfig& c = config_;
    FileSystem& files = platform_.files;
    CheckDropFile();
    CheckDropFileOfFlagLines();
    // The password can be judged only when the record loads; an unreadable drop file has been
    // dealt with by CheckDropFile.
    if (const std::optional<ExitInfoRecord> record = DropFile();
        record && PasswordIsBlank(record->Password())) {
      AddProblem(Last("EXITINFOPATH"),
                 "the drop file " + Quoted(c.EXITINFOPATH) + ": no password on file for " +
                     Quoted(record->UserName()) +
                     "; nobody can be validated, so a run ends with exit code 1 before anything "
                     "is dialled");
    }
    if (c.LOGPATH.empty()) {
      AddProblem(Last("LOGPATH"), "LOGPATH is not set: no outcome is ever logged");
    }
    CheckWritable();
    if (c.UserDirGiven) {
      std::string error;
      std::unique_ptr<InputFile> dupes = files.OpenForReading(files.Resolve(c.USERDIR), &error);
      uint64_t size = 0;
      // 120 bytes are two records and pass, 130 are reported, and an empty file passes. When the
      // file cannot be opened, this check says nothing.
      if (dupes && dupes->Size(&size, &error) && size % 60) {
        AddProblem(Last("USERDIR"), "the duplicate-number file " + Quoted(c.USERDIR) +
                                        " is not a whole number of 60-byte records");
      }
    }
    if (!c.UserDirGiven) {
      AddNote(0,
              "USERDIR is not set: there is no duplicate-number check, so one phone number can "
              "validate any number of callers");
    }
    if (!c.BadNumberGiven) {
      AddNote(0,
              "BADNUMBER is not set: there is no bad-number list, so only service and emergency "
              "numbers are refused as bad, and a number a voice answered is not locked out");
    }
    CheckShown("VALIDGOODBYE", c.VALIDGOODBYE, "after a correct password");
    CheckShown("INVALIDGOODBYE", c.INVALIDGOODBYE, "after three wrong passwords");
    // The file is shown only when a long-distance call is refused, so it is asked for only where
    // the configuration forbids such calls or sets a window for them.
    if (c.LONGDISTANCE == "NOLDCALL" || c.LdStartGiven) {
      CheckShown("LDGOODBYE", c.LDGOODBYE, "when a long-distance call-back is refused");
    }
  }

  // Every file and directory a run writes, for the user running the check.
  void CheckWritable() {
    for (const WriteProblem& problem : WriteProblems(platform_.files, config_)) {
      // Points to the last line of the keyword that named the file, or to the file as a whole when
      // the name is a default.
      AddProblem(Last(problem.keyword), problem.text);
    }
  }

  // A goodbye file: the run ends with exit code 1 where it cannot show it.
  void CheckShown(const std::string& keyword, const std::string& name, const std::string& when) {
    FileSystem& files = platform_.files;
    // An unset name gets its own message, because there is no file name to quote.
    if (name.empty()) {
      AddProblem(Last(keyword), keyword + " is not set: the file to show " + when +
                                    " cannot be opened, and the run ends with exit code 1");
    } else if (!FileExists(files, files.Resolve(name))) {
      AddProblem(Last(keyword), keyword + " " + Quoted(name) + " does not exist: the run ends " +
                                    "with exit code 1 " + when);
    }
  }

  // Opens the port as a run would, asks whether its line can report carrier and closes it again.
  // The outcome goes into port_result_, which the report prints beside the port.
  void CheckPort() {
    const std::string device = PortDeviceName(config_);
    if (KindOfPort(device) == PortKind::kStdio) {
      // Which line a run gets there only the board knows.
      port_result_ =
          "the line on standard input and output; not opened by the check. A remote caller "
          "needs a line that reports carrier there (a serial line with modem lines, as a getty "
          "hands it down): on a pipe, a socket or a pseudo-terminal a remote run ends with exit "
          "code 6";
      return;
    }
    std::string error;
    std::unique_ptr<SerialDriver> driver = platform_.ports.Open(device, &error);
    if (!driver) {
      // The reason is added only when the driver gave one; the exit code named is the one a run
      // would end with.
      AddProblem(PortLine(), "the port " + device + " cannot be opened" +
                                 (error.empty() ? "" : ": " + error) +
                                 "; a run ends with exit code 6 (NO FOSSIL)");
      port_result_ = "cannot be opened";
      return;
    }
    // Asked while the driver is still open and kept as a string, since the next line destroys the
    // driver and gives the port back.
    const std::string line = driver->LineWithoutCarrier();
    driver.reset();
    // Has to be set before CheckLineWithoutCarrier, which may append to it.
    port_result_ = "opened and closed again";
    if (!line.empty()) {
      CheckLineWithoutCarrier(device, line);
    }
  }

  // The line that names the port.
  int PortLine() { return Last(config_.PORTDEVICE ? "PORTDEVICE" : "PORT"); }

  // Carrier there would read present with nobody on line: a remote run is
  // refused at start. Only the drop file tells whether the board serves
  // remote callers on this node.
  void CheckLineWithoutCarrier(const std::string& device, const std::string& line) {
    const std::string unproven = "cannot report carrier, so no call-back can be proven on it";
    const std::optional<ExitInfoRecord> record = DropFile();
    // A baud rate of 0 stands for a local run, which needs no carrier. Without a readable drop
    // file nobody can say who is calling, so that case becomes a remark beside the port and no
    // problem.
    if (record && record->BaudRate() != 0) {
      AddProblem(PortLine(),
                 "the port " + device + " (" + line + ") " + unproven +
                     ": with the drop file as it is now (a remote caller at " +
                     std::to_string(record->BaudRate()) +
                     " bit/s) a run ends with exit code 6 before the caller is greeted");
      return;
    }
    port_result_ += "; it is " + line + " and " + unproven +
                    ": only a local run (a drop file with baud rate 0) can use it, a remote one "
                    "ends with exit code 6";
  }

  // The value of each keyword as the run will use it.
  std::string Value(const Keyword& keyword) {
    const DoorConfig& c = config_;
    if (std::optional<int> set = FlagSetOf(keyword)) {
      return FlagValue(keyword, *set);
    }
    // Some rows name a bool that tells whether the keyword was given. Where it is false the field
    // holds no choice of the user, and its content is not shown.
    if (keyword.given && !(c.*keyword.given)) {
      return "not set";
    }
    std::string value =
        std::visit([&](auto field) { return Shown(keyword.kind, field); }, keyword.field);
    if (keyword.meaning) {
      if (!value.empty()) {
        value += ' ';
      }
      value += keyword.meaning(c);
    }
    return value;
  }

  // For rows without a field; their text comes from the row's meaning alone.
  std::string Shown(ValueKind, std::monostate) const { return ""; }
  std::string Shown(ValueKind, FlagSet) const { return ""; }
  std::string Shown(ValueKind, std::string DoorConfig::*field) const {
    return Quoted(config_.*field);
  }
  // The same int16_t may be a duration, a time or a plain number; the kind of the row decides
  // which form is printed.
  std::string Shown(ValueKind kind, int16_t DoorConfig::*field) const {
    const int16_t value = config_.*field;
    switch (kind) {
      case ValueKind::kWholeSeconds:
        return Seconds(value);
      case ValueKind::kTimeOfDay:
        return TimeOfDay(value);
      default:
        return std::to_string(value);
    }
  }
  std::string Shown(ValueKind, float DoorConfig::*field) const {
    return Seconds(config_.*field);
  }
  std::string Shown(ValueKind, std::vector<std::string> DoorConfig::*field) const {
    std::string out;
    for (const std::string& entry : config_.*field) {
      out += (out.empty() ? "" : ", ") + Quoted(entry);
    }
    // An empty list is spelled out, so that the line does not look cut off.
    return out.empty() ? std::string("none") : out;
  }
  // The port: the device as written or as PORT names it, and what the check
  // could do with it.
  std::string Shown(ValueKind, std::optional<std::string> DoorConfig::*field) const {
    const std::optional<std::string>& device = config_.*field;
    // A device given by the user is quoted; one derived from the port number is marked as such.
    return (device ? Quoted(*device) : PortDeviceName(config_) + " (from PORT)") + ": " +
           port_result_;
  }

  std::string FlagValue(const Keyword& keyword, int set) {
    const std::string& pattern = flag_patterns_[set];
    // An empty pattern alone is not enough to tell, because a flag line without a value leaves one
    // too. Only when no line gave the keyword is it not set.
    if (pattern.empty() && lines_of_[std::string(keyword.name)].empty()) {
      return "not set";
    }
    // A pattern that yields no flag byte keeps the set as the record has it.
    std::string value =
        Quoted(pattern) + (ApplyFlagPattern(pattern, 0) ? PatternMeaning(pattern)
                                                        : std::string(" keeps 1 2 3 4 5 6 7 8"));
    // True only when a flag line was applied to a drop file that could be read, so the byte
    // depends on that file as it is now.
    if (config_.FlagGiven[set]) {
      char bits[16];
      std::snprintf(bits, sizeof bits, "%u", config_.NewFlags[set]);
      value += "; with the drop file as it is now, byte " + std::string(bits);
    }
    return value;
  }

  void Report(std::ostream& out) {
    out << "Settings read from " << file_ << ", as a run will use them:\n";
    for (const Keyword& keyword : Keywords()) {
      const std::string name(keyword.name);
      char head[40];
      // Pads the keyword to 17 characters and the line list to 10 so that the values line up.
      // Longer text is cut at the size of the buffer and never written past it.
      std::snprintf(head, sizeof head, "  %-17s %-10s ", name.c_str(),
                    LineList(lines_of_[name]).c_str());
      out << head << Value(keyword) << "\n";
    }
    // What a sysop may have meant, but should know: no problem.
    if (!notes_.empty()) {
      out << "\nNotes:\n";
      List(out, notes_);
    }
    if (problems_.empty()) {
      out << (notes_.empty() ? "" : "\n") << "No problems found.\n";
      return;
    }
    out << "\nProblems:\n";
    List(out, problems_);
    out << problems_.size() << (problems_.size() == 1 ? " problem" : " problems") << " found.\n";
  }

  // In the order of the lines, those of the file as a whole first.
  void List(std::ostream& out, std::vector<Problem>& items) const {
    // The sort is stable, so findings on the same line keep the order in which the checks made
    // them. The 0 of the whole file sorts before every real line.
    std::stable_sort(items.begin(), items.end(),
                     [](const Problem& a, const Problem& b) { return a.line < b.line; });
    for (const Problem& item : items) {
      out << file_ << ":";
      if (item.line > 0) {
        out << item.line << ":";
      }
      out << " " << item.text << "\n";
    }
  }

  Platform& platform_;
  std::string file_;
  // Starts with the defaults and takes on each line in turn, so a check made during the pass sees
  // only the lines read so far.
  DoorConfig config_;
  // The record the flag lines load, as a run's would.
  ExitInfoRecord drop_file_;
  // The line numbers of each keyword in rising order. An empty list means that the keyword was not
  // given.
  std::map<std::string, std::vector<int>> lines_of_;
  // The last pattern given for each set, in upper case.
  std::string flag_patterns_[kFlagSets];
  int first_flag_line_ = 0;
  /// Flag lines whose drop file could not be read, with the path in force.
  struct UnreadFlagLine {
    int line;
    std::string drop_file;
  };
  std::vector<UnreadFlagLine> unread_flag_lines_;
  // Written by CheckPort and read by the Shown overload for the port.
  std::string port_result_;
  std::vector<Problem> problems_;
  std::vector<Problem> notes_;
};

}  // namespace

// Expects the word in upper case. A known keyword with something other than a letter glued to it
// is returned at once; otherwise the names go to NearestWord, which may give an empty string.
std::string NearestKeyword(std::string_view word) {
  std::vector<std::string_view> names;
  for (const Keyword& row : Keywords()) {
    const std::string_view keyword = row.name;
    // "PORT=2" or "PORT:" : a known keyword with something glued to it.
    if (word.size() > keyword.size() && word.substr(0, keyword.size()) == keyword &&
        !(word[keyword.size()] >= 'A' && word[keyword.size()] <= 'Z')) {
      // The letter test keeps a longer keyword from being taken for a shorter one: in "PORTDEVICE"
      // the D after PORT rules out a match, while "PORT=2" is recognised by its equals sign.
      return std::string(keyword);
    }
    names.push_back(keyword);
  }
  return NearestWord(word, names);
}

// Makes a new Checker for each call, so two checks never share findings.
int CheckConfiguration(Platform& platform, const std::string& file, std::ostream& out) {
  Checker checker(platform, file);
  return checker.Check(out);
}

}  // namespace tornelle
