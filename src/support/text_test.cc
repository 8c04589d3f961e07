/*
 * Pins down the edge behaviour of the string and number routines, mostly with tables of inputs and
 * expected results. The routines that edit in place get a fresh copy of each input, so the table
 * entry stays available for comparison and for the failure message. The two byte-wide tests go
 * through all 256 values instead of picking samples.
 */
#include "support/text.h"

#include <gtest/gtest.h>

#include <string>

namespace tornelle {
namespace {

TEST(UpperCaseTest, OnlySmallAsciiLettersChange) {
  std::string all;
  for (int b = 0; b < 256; ++b) {
    all.push_back(static_cast<char>(b));
  }
  std::string upper = all;
  UpperCase(upper);
  // This must stop the test on failure, because the loop below indexes all 256 positions.
  ASSERT_EQ(upper.size(), 256u);
  for (int b = 0; b < 256; ++b) {
    int expected = (b >= 'a' && b <= 'z') ? b - 32 : b;
    EXPECT_EQ(static_cast<uint8_t>(upper[b]), expected) << "byte " << b;
  }
}

TEST(UpperCaseTest, EmptyTextStaysEmpty) {
  std::string text;
  UpperCase(text);
  EXPECT_EQ(text, "");
}

// Covers odd lengths, where the middle byte stays put, and even ones, where each byte moves.
TEST(ReverseTextTest, Table) {
  struct Case {
    std::string in, out;
  } cases[] = {{"", ""}, {"a", "a"}, {"abc", "cba"}, {"ab", "ba"}, {"X-------", "-------X"}};
  for (const auto& c : cases) {
    std::string text = c.in;
    ReverseText(text);
    EXPECT_EQ(text, c.out) << c.in;
  }
}

// Length returned, size of the string and kept prefix are checked separately. What the leftover
// bytes hold is not checked here.
TEST(RemoveCharTest, Table) {
  struct Case {
    std::string in, ch;
    int length;
    std::string kept;
  } cases[] = {
      {"555-12--3456", "-", 9, "555123456"},      // three dashes, two adjacent
      {"555-123-4567", "x", 12, "555-123-4567"},  // does not occur
      {"", "-", 0, ""},
      {"---", "-", 0, ""},
      {"(555) 123", "(", 8, "555) 123"},
      {"a b", " -", 2, "ab"},  // only the first character of the second text counts
  };
  for (const auto& c : cases) {
    std::string text = c.in;
    int16_t length = RemoveChar(text, c.ch);
    EXPECT_EQ(length, c.length) << c.in;
    EXPECT_EQ(text.size(), c.in.size()) << "the routine never shortens: " << c.in;
    // Cut to the returned length, because leftover bytes follow it: "555-12--3456" keeps 9 of its
    // 12.
    EXPECT_EQ(text.substr(0, length), c.kept) << c.in;
  }
}

// Positions count from 1: "SYSOPNAME" has nine letters, so the blank after it is at 10. An empty
// text gives 0 even with a mask that accepts every class.
TEST(FindCharClassTest, Table) {
  struct Case {
    std::string text;
    int mask;
    int position;
  } cases[] = {
      {"SYSOPNAME John Smith", CLASS_SPACE, 10},
      {"NOBLANKHERE", CLASS_SPACE, 0},
      {"", CLASS_SPACE, 0},
      {"", 0xFF, 0},
      {"abc", CLASS_LETTER | CLASS_DIGIT, 1},
      {"--9", CLASS_DIGIT, 3},
      {"ab\tc", CLASS_CONTROL, 3},
      {"a\x80", CLASS_HIGH, 2},
      {"a~", CLASS_OTHER, 2},
      {"a b", CLASS_SPACE | 0x100, 2},  // only the low eight bits count
      {"a b", 0x100, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindCharClass(c.text, c.mask), c.position) << c.text << " mask " << c.mask;
  }
}

TEST(FindCharClassTest, EveryByteHasExactlyOneClass) {
  const int classes[] = {CLASS_LETTER,  CLASS_DIGIT, CLASS_OTHER,
                         CLASS_CONTROL, CLASS_HIGH,  CLASS_SPACE};
  for (int b = 0; b < 256; ++b) {
    std::string text(1, static_cast<char>(b));
    int matches = 0;
    for (int mask : classes) {
      // On a one-byte text the result is 1 if the class matches and 0 if not, so the sum counts
      // the classes that claim the byte. A sum of 0 would reveal a gap, and 2 an overlap.
      matches += FindCharClass(text, mask) == 1;
    }
    EXPECT_EQ(matches, 1) << "byte " << b;
  }
}

TEST(ParseIntegerTest, Successes) {
  struct Case {
    std::string text;
    int16_t base;
    uint16_t value;
  } cases[] = {
      {"101", 2, 5},        {"ff", 16, 255},       {"FF", 16, 255},
      {"65535", 10, 65535}, {"-32768", 10, 32768},  // the word of -32768
      {"-1", 10, 65535},    {"0", 2, 0},           {"00000000", 2, 0},
      {"Y", 35, 34},        {"11111111", 2, 255},
  };
  for (const auto& c : cases) {
    // No case expects 4242, so a success that failed to store its result would show.
    uint16_t value = 4242;
    EXPECT_EQ(ParseInteger(c.text, c.base, value), 0) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  // The result is a 16-bit word whose sign is up to the reader: 65535 and -1 are the same word, as
  // are 32768 and -32768.
  uint16_t value = 0;
  ParseInteger("65535", 10, value);
  EXPECT_EQ(static_cast<int16_t>(value), -1);
  ParseInteger("-32768", 10, value);
  EXPECT_EQ(static_cast<int16_t>(value), -32768);
}

// Both overflow checks are exercised: "65536" reaches 65530 in the multiplication and passes the
// limit only when 6 is added, while "99999999" already fails when 9999 is multiplied by 10. "Z" in
// base 35 is a digit equal to the base, the first value refused.
TEST(ParseIntegerTest, ErrorsLeaveTheValueAlone) {
  struct Case {
    std::string text;
    int16_t base;
  } cases[] = {
      {"65536", 10},    {"-32769", 10},
      {"-", 10},        {"", 10},
      {" 1", 10},       {"+1", 10},
      {"2", 2},         {"1", 36},
      {"1", 1},         {"1", -2},
      {"Z", 35},        {"1 ", 10},
      {"1-", 10},       {"--1", 10},
      {"99999999", 10}, {"1000000000000000000", 2},  // 2^18 overflows in the multiplication
  };
  for (const auto& c : cases) {
    uint16_t value = 4242;
    EXPECT_EQ(ParseInteger(c.text, c.base, value), -1) << c.text << " base " << c.base;
    // The starting value must survive, even when valid digits were read before the error, as in
    // "1-".
    EXPECT_EQ(value, 4242) << c.text;
  }
}

// The field's old contents differ between cases to show which positions are written. 300 is
// 100101100 in base 2, nine digits, so an eight-place field loses the leading 1 and the call
// reports -1.
TEST(FormatIntegerTest, Table) {
  struct Case {
    uint16_t value;
    int16_t base;
    std::string field_before;
    int count;
    std::string field_after;
  } cases[] = {
      {5, 2, "00000000", 3, "00000101"},
      {5, 2, "11111111", 3, "11111101"},  // untouched positions keep their digits
      {0, 2, "00000000", 1, "00000000"},
      {0, 2, "xxxxxxxx", 1, "xxxxxxx0"},
      {300, 2, "00000000", -1, "00101100"},  // too long: the low eight digits
      {255, 16, "........", 2, "......FF"},
      {255, 2, "00000000", 8, "11111111"},  // fills the field exactly
      {65535, 10, "       ", 5, "  65535"},
      {34, 35, "..", 1, ".Y"},
      {5, 36, "00000000", -1, "00000000"},  // bad base: unchanged
      {5, 1, "00000000", -1, "00000000"},
  };
  for (const auto& c : cases) {
    std::string field = c.field_before;
    EXPECT_EQ(FormatInteger(c.value, c.base, field), c.count) << c.value << " base " << c.base;
    EXPECT_EQ(field, c.field_after) << c.value << " base " << c.base;
  }
}

// Base 10 is valid, so the error can come only from the field having no room.
TEST(FormatIntegerTest, EmptyFieldIsAnError) {
  std::string field;
  EXPECT_EQ(FormatInteger(5, 10, field), -1);
  EXPECT_EQ(field, "");
}

}  // namespace
}  // namespace tornelle
