// The activity log counted: the outcome of every entry, per day or per
// month, with the numbers a voice answered (now on the bad-number list).
// An outcome is known by the text the door writes for it, from its table of
// endings; an entry from another version, with a tag this one does not
// know, counts under the words of its tag.
//
// The log holds no year. The last entry of a log is taken to be of the year
// the file was last written, and each entry before it of the same year,
// unless its date is later in the year than the entry after it: then the
// year before.
#ifndef TORNELLE_ADMIN_LOG_REPORT_H_
#define TORNELLE_ADMIN_LOG_REPORT_H_

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/clock.h"

namespace tornelle {

/// What an entry tells.
struct Outcome {
  std::string word;        ///< "VALIDATED", "NO CONNECT", "VOICE"
  char mark = ' ';         ///< the mark of its line ("!" for the first line of an abort)
  int exit_code = -1;      ///< the door's exit code; -1 when not known
  int order = 0;           ///< where it stands in a report
  bool locks_out = false;  ///< a voice answered: the number went on the bad-number list
};
/// The outcome of an entry marked `marker` whose text (behind " *TN*") is
/// `text`, and in
/// `subject` what it is about (the number a voice answered, the file that
/// was missing); nothing for the first line of an abort, whose second line
/// tells, and for a text that is no outcome.
std::optional<Outcome> OutcomeOf(char marker, std::string_view text,
                                 std::string* subject = nullptr);

struct Date {
  int year = 2000;
  int month = 1;
  int day = 1;
  bool operator==(const Date&) const = default;
  bool operator<(const Date& other) const {
    return std::tie(year, month, day) < std::tie(other.year, other.month, other.day);
  }
};
/// "YYYY-MM-DD" or "YYYY-MM" (the first of the month); nothing for other
/// texts and dates that do not exist.
std::optional<Date> ParseDate(std::string_view text);

enum class Period { kDay, kMonth };

class LogReport {
 public:
  LogReport(Period period, std::optional<Date> since) : period_(period), since_(since) {}
  /// Counts the entries of the log `contents`, last written at
  /// `last_written`.
  void AddLog(std::string_view contents, const LocalTime& last_written);
  /// Lines that are neither entries nor the header block, so far.
  size_t strange_lines() const { return strange_lines_; }
  /// The counts as a table, headed by `title`, with the numbers locked out.
  std::string Table(const std::string& title) const;
  /// The counts as CSV: period, outcome, mark, exit code, count.
  std::string Csv() const;

 private:
  struct Counted {
    Outcome outcome;
    int count = 0;
  };
  struct Lockout {
    Date date;
    int hour = 0;
    int minute = 0;
    std::string number;
  };
  std::string PeriodOf(const Date& date) const;
  static std::vector<Counted> Ordered(const std::map<std::string, Counted>& outcomes);

  Period period_;
  std::optional<Date> since_;
  // Per period (in order), per outcome word.
  std::map<std::string, std::map<std::string, Counted>> counts_;
  std::vector<Lockout> lockouts_;
  size_t strange_lines_ = 0;
};

}  // namespace tornelle

#endif  // TORNELLE_ADMIN_LOG_REPORT_H_
