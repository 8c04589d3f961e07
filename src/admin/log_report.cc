/*
 * Turns log lines into outcomes and counts them by period. LogReport::AddLog parses a log, has
 * OutcomeOf name each entry's outcome, works out the years backwards and adds to counts_ and
 * lockouts_, which keep growing from log to log. OutcomeOf looks the text up in the table of
 * endings; aborts go through AbortOutcome, which picks the closest row with Match. Table and Csv
 * only read the counts, in the order that Ordered gives.
 */
#include "admin/log_report.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "call/endings.h"
#include "log/log_entry.h"
#include "validate/record_validation.h"

namespace tornelle {
namespace {

// Where outcomes the door does not know stand: after its own.
constexpr int kOrderOfOthers = 1000;

// The word of an abort, told by its second line's reason.
std::string AbortWord(Ending ending, std::string_view reason) {
  switch (ending) {
    case Ending::kNoSysopName:
      return "NO SYSOPNAME";
    case Ending::kNoFossil:
      return "NO FOSSIL";
    case Ending::kFileMissing:
    case Ending::kValidationFileMissing:
      return "FILE MISSING";
    case Ending::kBadNumber:
      return "BAD NUMBER";
    case Ending::kVoice:
      return "VOICE";
    case Ending::kStopped:
      return "STOPPED";
    case Ending::kOutOfMemory:
      return "OUT OF MEMORY";
    case Ending::kLineWithoutCarrier:
      return "LINE WITHOUT CARRIER";
    case Ending::kNoPassword:
      return "NO PASSWORD";
    case Ending::kLineNotHungUp:
      return "NOT HUNG UP";
    default:
      break;
  }
  // An ending added since: its reason, without what it is about.
  std::string word;
  // Blanks and dashes are dropped only before the first letter, and then trimmed off the end:
  // "Disk full - @" gives "DISK FULL".
  for (char c : reason) {
    if (c != '@' && !(word.empty() && (c == ' ' || c == '-'))) {
      word += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
  }
  word.erase(word.find_last_not_of(" -") + 1);
  return word;
}

// " - NO CONNECT    - " gives "NO CONNECT".
std::string TagWord(std::string_view tag) {
  // The tag must have its three characters at both ends. For the example, 13 of the 19 characters
  // remain, and 13 - 9 - 1 = 3 blanks go.
  std::string_view word = tag.substr(3, tag.size() - 6);
  word.remove_suffix(word.size() - word.find_last_not_of(' ') - 1);
  return std::string(word);
}

// How many literal characters of `pattern` `text` matches, the "@" of the
// pattern standing for `*subject`; -1 when it does not match.
int Match(std::string_view text, std::string_view pattern, std::string* subject) {
  const size_t at = pattern.find('@');
  if (at == std::string_view::npos) {
    return text == pattern ? static_cast<int>(pattern.size()) : -1;
  }
  const std::string_view before = pattern.substr(0, at);
  const std::string_view after = pattern.substr(at + 1);
  // The length test keeps the two literal parts from overlapping: "aba" does not match "ab@ba".
  // Without it the subject's length below would wrap round.
  if (text.size() < before.size() + after.size() || !text.starts_with(before) ||
      !text.ends_with(after)) {
    return -1;
  }
  *subject = text.substr(before.size(), text.size() - before.size() - after.size());
  return static_cast<int>(before.size() + after.size());
}

// The abort whose reason `reason` is: of the rows it matches, the one that
// matches most of its text literally.
std::optional<Outcome> AbortOutcome(std::string_view reason, std::string* subject) {
  const std::span<const EndingRow> rows = EndingRows();
  int best = -1;
  std::optional<Outcome> outcome;
  for (size_t i = 0; i < rows.size(); ++i) {
    std::string what;
    const int matched = rows[i].log == LogLines::kAbort ? Match(reason, rows[i].text, &what) : -1;
    // Starting from -1 lets a pattern of "@" alone, which matches any text with 0, win when
    // nothing closer does. Of equal matches the first row stays.
    if (matched > best) {
      best = matched;
      *subject = what;
      // The order is the row's place counted from 1, as 0 belongs to VALIDATED.
      outcome = Outcome{AbortWord(rows[i].ending, rows[i].text), '!', rows[i].exit_code,
                        static_cast<int>(i) + 1, rows[i].ending == Ending::kVoice};
    }
  }
  return outcome;
}

std::string TwoDigits(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

// Month and day are padded to two digits so that, with four-digit years, the texts sort by date;
// counts_ relies on this for its order of periods.
std::string DateText(const Date& date) {
  return std::to_string(date.year) + "-" + TwoDigits(date.month) + "-" + TwoDigits(date.day);
}

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must be 1 to 12, as it indexes the table.
int DaysIn(int year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// An entry as read, before its year is known.
struct Read {
  LogEntry entry;
  std::optional<Outcome> outcome;
  std::string subject;
  int year = 0;
};

}  // namespace

// Tries the fixed tags first, then the table's outcome rows, and last the bare shape of a tag. The
// mark passed in is used only in that last case; otherwise the mark comes from the matching row or
// is fixed.
std::optional<Outcome> OutcomeOf(char marker, std::string_view text, std::string* subject) {
  std::string ignored;
  subject = subject ? subject : &ignored;
  subject->clear();
  if (text.starts_with(kValidatedTag)) {
    return Outcome{TagWord(kValidatedTag), '+', kExitValidated, 0};
  }
  // Nothing here, so that an abort of two lines counts once, by its second.
  if (text.starts_with(kAbortedTag)) {
    return std::nullopt;
  }
  if (text.starts_with(kErrorTag)) {
    return AbortOutcome(text.substr(kErrorTag.size()), subject);
  }
  const std::span<const EndingRow> rows = EndingRows();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].log == LogLines::kOutcome && text.starts_with(rows[i].text)) {
      return Outcome{TagWord(rows[i].text), rows[i].marker, rows[i].exit_code,
                     static_cast<int>(i) + 1};
    }
  }
  // A tag of another version: " - " and thirteen characters, then " - ".
  constexpr size_t kTagSize = 19;
  // The length is tested first because substr throws when it starts beyond the end. The exit code
  // stays unknown at -1.
  if (text.size() >= kTagSize && text.starts_with(" - ") && text.substr(16, 3) == " - ") {
    return Outcome{TagWord(text.substr(0, kTagSize)), marker, -1, kOrderOfOthers};
  }
  return std::nullopt;
}

std::optional<Date> ParseDate(std::string_view text) {
  // The `length` digits at `at` as a number, or -1.
  auto number = [text](size_t at, size_t length) {
    int value = 0;
    for (size_t i = at; i < at + length; ++i) {
      if (text[i] < '0' || text[i] > '9') {
        return -1;
      }
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  const bool day_given = text.size() == 10;
  // The length is settled before any character is looked at, so the fixed places 4 and 7 exist.
  if ((text.size() != 7 && !day_given) || text[4] != '-' || (day_given && text[7] != '-')) {
    return std::nullopt;
  }
  const Date date{number(0, 4), number(5, 2), day_given ? number(8, 2) : 1};
  // A part that is not all digits is -1 and falls under its lower bound. The month is checked
  // before DaysIn uses it; 2026-02-29 fails there, as that February has 28 days.
  if (date.year < 1900 || date.month < 1 || date.month > 12 || date.day < 1 ||
      date.day > DaysIn(date.year, date.month)) {
    return std::nullopt;
  }
  return date;
}

std::string LogReport::PeriodOf(const Date& date) const {
  const std::string day = DateText(date);
  // The first seven characters are year and month: "2026-12-21" gives "2026-12".
  return period_ == Period::kDay ? day : day.substr(0, 7);
}

// Works in three steps: read all entries, date them from the last to the first, then count.
// Counting has to wait, since an entry's year depends on those after it.
void LogReport::AddLog(std::string_view contents, const LocalTime& last_written) {
  std::vector<Read> entries;
  for (size_t at = 0; at < contents.size();) {
    // find gives npos on a last line without a newline; min turns that into the end of the
    // contents.
    const size_t end = std::min(contents.find('\n', at), contents.size());
    const std::string_view line = contents.substr(at, end - at);
    at = end + 1;
    std::optional<LogEntry> entry = ParseLogEntry(line);
    if (!entry) {
      // The header block: empty lines and its framed lines.
      const bool header =
          line.find_first_not_of('\r') == std::string_view::npos || line.starts_with("     %");
      strange_lines_ += header ? 0 : 1;
      continue;
    }
    Read read{*entry, std::nullopt, "", 0};
    read.outcome = OutcomeOf(entry->marker, entry->text, &read.subject);
    // Entries without an outcome are kept too, because their dates help to find the turns of the
    // year.
    entries.push_back(std::move(read));
  }
  // Back from the last entry, a year earlier at each turn of the year.
  int year = last_written.year;
  auto later = [](const LogEntry& a, int month, int day) {
    return a.month > month || (a.month == month && a.day > day);
  };
  // Written last on 5 January 2027, the entries 12-31, 01-01, 01-04 get 2027 for the two in
  // January, and 2026 for 12-31, which is later than 01-01. Equal dates are no turn.
  for (size_t i = entries.size(); i-- > 0;) {
    const bool turned =
        i + 1 == entries.size()
            ? later(entries[i].entry, last_written.month, last_written.day)
            : later(entries[i].entry, entries[i + 1].entry.month, entries[i + 1].entry.day);
    year -= turned ? 1 : 0;
    entries[i].year = year;
  }
  for (const Read& read : entries) {
    const Date date{read.year, read.entry.month, read.entry.day};
    // The day given by `since` itself counts.
    if (!read.outcome || (since_ && date < *since_)) {
      continue;
    }
    Counted& counted = counts_[PeriodOf(date)][read.outcome->word];
    // The latest entry's outcome stands for the word: two endings share FILE MISSING, so its exit
    // code and order are those of the one counted last.
    counted.outcome = *read.outcome;
    ++counted.count;
    if (read.outcome->locks_out) {
      lockouts_.push_back({date, read.entry.hour, read.entry.minute, read.subject});
    }
  }
}

std::string LogReport::Table(const std::string& title) const {
  std::string table = title + "\n";
  if (counts_.empty()) {
    return table + "  no outcomes\n";
  }
  char line[160];
  std::snprintf(line, sizeof line, "%-10s  %-20s  %4s  %4s  %6s\n",
                period_ == Period::kDay ? "day" : "month", "outcome", "mark", "exit", "count");
  table += line;
  std::map<std::string, Counted> totals;
  auto row = [&](const std::string& period, const Counted& counted) {
    const Outcome& o = counted.outcome;
    // The temporary text of the exit code lives until the call ends, which is long enough for its
    // c_str().
    std::snprintf(line, sizeof line, "%-10s  %-20s  %4c  %4s  %6d\n", period.c_str(),
                  o.word.c_str(), o.mark,
                  o.exit_code < 0 ? "?" : std::to_string(o.exit_code).c_str(), counted.count);
    table += line;
  };
  for (const auto& [period, outcomes] : counts_) {
    for (const Counted& counted : Ordered(outcomes)) {
      row(period, counted);
      Counted& total = totals[counted.outcome.word];
      total.outcome = counted.outcome;
      total.count += counted.count;
    }
  }
  // The totals are keyed by word, so they are put in report order again.
  for (const Counted& total : Ordered(totals)) {
    row("all", total);
  }
  if (!lockouts_.empty()) {
    table += "\nNumbers a voice answered, now on the bad-number list:\n";
    for (const Lockout& lockout : lockouts_) {
      table += "  " + DateText(lockout.date) + " " + TwoDigits(lockout.hour) + ":" +
               TwoDigits(lockout.minute) + "  " + lockout.number + "\n";
    }
  }
  return table;
}

// Leaves an unknown exit code and a blank mark empty, and has neither totals nor lockouts. Without
// counts, only the heading remains.
std::string LogReport::Csv() const {
  std::string csv = "period,outcome,mark,exit_code,count\n";
  for (const auto& [period, outcomes] : counts_) {
    for (const Counted& counted : Ordered(outcomes)) {
      const Outcome& o = counted.outcome;
      csv += period + "," + o.word + "," + (o.mark == ' ' ? "" : std::string(1, o.mark)) + "," +
             (o.exit_code < 0 ? "" : std::to_string(o.exit_code)) + "," +
             std::to_string(counted.count) + "\n";
    }
  }
  return csv;
}

std::vector<LogReport::Counted> LogReport::Ordered(const std::map<std::string, Counted>& outcomes) {
  std::vector<Counted> ordered;
  ordered.reserve(outcomes.size());
  for (const auto& [word, counted] : outcomes) {
    ordered.push_back(counted);
  }
  // Stable, so outcomes of equal order, such as the unknown tags, stay sorted by word as the map
  // gave them.
  std::stable_sort(ordered.begin(), ordered.end(), [](const Counted& a, const Counted& b) {
    return a.outcome.order < b.outcome.order;
  });
  return ordered;
}

}  // namespace tornelle
