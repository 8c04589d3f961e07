/*
 * Joins date and time fields from one two-digit formatter, with MonthDay and HourMinute serving as
 * the stems of the longer forms.
 */
#include "support/date_text.h"

namespace tornelle {

std::string TwoDigits(int n) {
  n %= 100;
  return {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
}

std::string MonthDay(const LocalTime& t) { return TwoDigits(t.month) + "-" + TwoDigits(t.day); }

std::string MonthDayShortYear(const LocalTime& t) { return MonthDay(t) + "-" + TwoDigits(t.year); }

std::string MonthDayYear(const LocalTime& t) {
  // For 2027 the quotient gives "20", and the remainder taken inside TwoDigits gives "27".
  return MonthDay(t) + "-" + TwoDigits(t.year / 100) + TwoDigits(t.year);
}

std::string HourMinute(const LocalTime& t) { return TwoDigits(t.hour) + ":" + TwoDigits(t.minute); }

std::string HourMinuteSecond(const LocalTime& t) {
  return HourMinute(t) + ":" + TwoDigits(t.second);
}

}  // namespace tornelle
