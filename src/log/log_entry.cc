/*
 * Writes and reads back one log line of fixed columns. Both directions rest on the same program
 * mark and on dates and times five characters wide, so a change to the layout has to be made in
 * both functions.
 */
#include "log/log_entry.h"

#include "support/date_text.h"

namespace tornelle {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kProgramMark = " *TN*";
// "M MM-DD HH:MM *TN*": where the text starts.
constexpr size_t kTextStart = 13 + kProgramMark.size();

bool IsDigitAt(std::string_view line, size_t at) { return line[at] >= '0' && line[at] <= '9'; }

// The two-digit number at `at`, or -1.
int TwoDigitsAt(std::string_view line, size_t at) {
  if (!IsDigitAt(line, at) || !IsDigitAt(line, at + 1)) {
    return -1;
  }
  return (line[at] - '0') * 10 + (line[at + 1] - '0');
}

}  // namespace

std::string ComposeLogEntry(char marker, const LocalTime& when, std::string_view text) {
  std::string body = MonthDay(when) + " " + HourMinute(when) + std::string(kProgramMark);
  body += text;
  for (char& c : body) {
    // Through unsigned char, bytes from 128 up stay above 32 and are kept, also where char is
    // signed.
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code == 127) {
      c = '?';
    }
  }
  return std::string(1, marker) + " " + body + std::string(kLineEnd);
}

std::optional<LogEntry> ParseLogEntry(std::string_view line) {
  if (line.ends_with('\r')) {
    line.remove_suffix(1);
  }
  // The length test comes first because it guards every index that follows.
  if (line.size() < kTextStart || line[1] != ' ' || line[4] != '-' || line[7] != ' ' ||
      line[10] != ':' || line.substr(13, kProgramMark.size()) != kProgramMark) {
    return std::nullopt;
  }
  LogEntry entry;
  entry.marker = line[0];
  entry.month = TwoDigitsAt(line, 2);
  entry.day = TwoDigitsAt(line, 5);
  entry.hour = TwoDigitsAt(line, 8);
  entry.minute = TwoDigitsAt(line, 11);
  // A -1 for non-digits fails these ranges too. The day is not checked against its month: 02-31
  // passes.
  if (entry.month < 1 || entry.month > 12 || entry.day < 1 || entry.day > 31 || entry.hour < 0 ||
      entry.hour > 23 || entry.minute < 0 || entry.minute > 59) {
    return std::nullopt;
  }
  entry.text = line.substr(kTextStart);
  return entry;
}

}  // namespace tornelle
