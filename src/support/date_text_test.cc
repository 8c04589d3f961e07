/*
 * Checks the date and time formats on two fixed moments whose one-digit fields need a leading
 * zero.
 */
#include "support/date_text.h"

#include <gtest/gtest.h>

namespace tornelle {
namespace {

TEST(DateTextTest, EveryFieldHasTwoDigits) {
  LocalTime christmas{2026, 12, 25, 14, 3, 7};
  LocalTime new_year{2027, 1, 2, 0, 0, 9};
  EXPECT_EQ(MonthDay(christmas), "12-25");
  EXPECT_EQ(MonthDayShortYear(new_year), "01-02-27");
  EXPECT_EQ(MonthDayYear(new_year), "01-02-2027");
  EXPECT_EQ(HourMinute(christmas), "14:03");
  EXPECT_EQ(HourMinuteSecond(new_year), "00:00:09");
  // 2005 % 100 is 5, which still gets its zero.
  EXPECT_EQ(TwoDigits(2005), "05");
}

}  // namespace
}  // namespace tornelle
