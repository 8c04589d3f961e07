/*
 * Tables of texts and the numbers they must give, for the integer settings, the settings in
 * seconds and the scan beneath both. Failures print the text in brackets so that blanks show.
 */
#include "config/config_number.h"

#include <gtest/gtest.h>

#include <string>

namespace tornelle {
namespace {

TEST(ConfigIntegerTest, ReadsTheLeadingDecimalNumber) {
  struct Case {
    std::string value;
    // Halves go to the even side, so ".5" gives 0 and "3.5" gives 4; values past 16 bits stop at
    // the limit, 40000 at 32767. A leading zero does not mean octal: "0800" is 800.
    int expected;
  } cases[] = {
      {"3", 3},
      {"1.5", 2},
      {"2.5", 2},
      {"3.5", 4},
      {"-1.5", -2},
      {"0.51", 1},
      {".5", 0},
      {"x", 0},
      {"", 0},
      {"  \t42abc", 42},
      {"12 3", 12},
      {"+7", 7},
      {"-", 0},
      {"1e3", 1},
      {"32767", 32767},
      {"40000", 32767},
      {"-32768", -32768},
      {"-40000", -32768},
      {"99999999999999999999", 32767},
      {"1130", 1130},
      {"0800", 800},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConfigInteger(c.value), c.expected) << "[" << c.value << "]";
  }
}

TEST(ConfigSecondsTest, KeepsTheFraction) {
  EXPECT_FLOAT_EQ(ConfigSeconds("90.5"), 90.5f);
  EXPECT_FLOAT_EQ(ConfigSeconds(" 30"), 30.0f);
  EXPECT_FLOAT_EQ(ConfigSeconds("abc"), 0.0f);
  EXPECT_FLOAT_EQ(ConfigSeconds("0.25s"), 0.25f);
}

TEST(ScanNumberTest, TellsANumberFromTextAroundIt) {
  struct Case {
    std::string value;
    bool found;
    // Blanks and tabs after the number do not count as text, but a second number does, as in "12
    // 3". "+-5" is no number, since one sign is taken and a digit or point must follow.
    bool trailing_text;
    double value_read;
  } cases[] = {
      {"42", true, false, 42},    {" \t42 \t", true, false, 42}, {"-1.5", true, false, -1.5},
      {"+.5", true, false, 0.5},  {"7.", true, false, 7},        {"50x", true, true, 50},
      {"23:00", true, true, 23},  {"1e3", true, true, 1},        {"12 3", true, true, 12},
      {"three", false, false, 0}, {"", false, false, 0},         {" \t ", false, false, 0},
      {"-", false, false, 0},     {".", false, false, 0},        {"+-5", false, false, 0},
  };
  for (const Case& c : cases) {
    const ScannedNumber scanned = ScanNumber(c.value);
    EXPECT_EQ(scanned.found, c.found) << "[" << c.value << "]";
    EXPECT_EQ(scanned.trailing_text, c.trailing_text) << "[" << c.value << "]";
    EXPECT_DOUBLE_EQ(scanned.value, c.value_read) << "[" << c.value << "]";
  }
}

}  // namespace
}  // namespace tornelle
