#include "config/flag_pattern.h"

#include <gtest/gtest.h>

namespace tornelle {
namespace {

TEST(ApplyFlagPatternTest, EightCharacterPatterns) {
  struct Case {
    std::string pattern;
    int current;
    int expected;
  } cases[] = {
      {"X-------", 0, 1},      // flag 1 set
      {"-NNNNNNN", 255, 254},  // flag 1 cleared, the rest kept
      {"NNNNNNNN", 165, 165}, {"NNNNNNNN", 2, 2},       {"NNNNNNNN", 0, 0},
      {"10000000", 77, 1},  // "0" and "1" are the bits, flag 1 first
      {"00000001", 0, 128},   {"XXXXXXXX", 0, 255},     {"--------", 255, 0},
      {"NNNNNNNX", 1, 129},   {"X-N1N0NN", 0xF0, 0xD9},  // 11011001: flags 1, 4, 5, 7, 8
      {"abcXNNNNNNN-", 3, 3},                            // only the last eight characters count
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ApplyFlagPattern(c.pattern, static_cast<uint8_t>(c.current)),
              static_cast<uint8_t>(c.expected))
        << c.pattern << " on " << c.current;
  }
}

TEST(ApplyFlagPatternTest, ShortPatternsClearTheFlagsAboveTheirLength) {
  struct Case {
    std::string pattern;
    int current;
    int expected;
  } cases[] = {
      {"X", 0, 1},
      {"X", 255, 1},
      {"-", 255, 0},
      {"1", 254, 1},
      {"-X", 0, 2},
      {"XX-", 255, 3},
      {"N", 0x80, 1},  // the i-th character from the end copies
                       // bit 8 - i: here bit 7
      {"N", 0x7F, 0},
      {"NX", 0x40, 3},  // the "N" stands second from the end: bit 6 goes into flag 1
      {"NX", 0x80, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ApplyFlagPattern(c.pattern, static_cast<uint8_t>(c.current)),
              static_cast<uint8_t>(c.expected))
        << c.pattern << " on " << c.current;
  }
}

TEST(ApplyFlagPatternTest, PatternsWithoutANumberGiveNothing) {
  for (const std::string pattern : {"", "XXXX XXX", "NNNNNNN ", "x-------", "Y", "2-------"}) {
    EXPECT_EQ(ApplyFlagPattern(pattern, 0x5A), std::nullopt) << "[" << pattern << "]";
  }
}

TEST(ApplyFlagPatternTest, OneComputationDoesNotLeakIntoTheNext) {
  EXPECT_EQ(ApplyFlagPattern("NNNNNNNN", 255), 255);
  EXPECT_EQ(ApplyFlagPattern("NNNNNNNN", 2), 2);
  EXPECT_EQ(ApplyFlagPattern("XXXXXXX?", 2), std::nullopt);
}

}  // namespace
}  // namespace tornelle
