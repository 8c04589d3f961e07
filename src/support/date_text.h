// The date and time of day as the door writes them: in the log ("MM-DD",
// "HH:MM"), in the duplicate-number record ("MM-DD-YY") and on the local
// screen when the call-back connects ("MM-DD-YYYY", "HH:MM:SS").
#ifndef TORNELLE_SUPPORT_DATE_TEXT_H_
#define TORNELLE_SUPPORT_DATE_TEXT_H_

#include <string>

#include "platform/clock.h"

namespace tornelle {

/// The last two decimal digits of `n` (0 or more), with a leading zero.
std::string TwoDigits(int n);
/// "MM-DD".
std::string MonthDay(const LocalTime& t);
/// "MM-DD-YY".
std::string MonthDayShortYear(const LocalTime& t);
/// "MM-DD-YYYY".
std::string MonthDayYear(const LocalTime& t);
/// "HH:MM".
std::string HourMinute(const LocalTime& t);
/// "HH:MM:SS".
std::string HourMinuteSecond(const LocalTime& t);

}  // namespace tornelle

#endif  // TORNELLE_SUPPORT_DATE_TEXT_H_
