/*
 * Checks how written numbers are reduced to digits, compared, split and shown. The tests call the
 * functions directly with literal strings, and only the area code test needs a DoorConfig.
 */
#include "phone/phone_number.h"

#include <gtest/gtest.h>

#include <vector>

namespace tornelle {
namespace {

TEST(PhoneNumberTest, EveryFormOfALineIsOneNumber) {
  struct Case {
    const char* written;
    const char* own_area_code;
    const char* number;
  };
  // The 1 is dropped before the digits are counted: "1 555 1234" has eight digits, becomes 5551234
  // and then gets 217 in front.
  const std::vector<Case> cases = {
      {"555-1234", "217", "2175551234"},
      {"555 1234", "217", "2175551234"},
      {"217-555-1234", "217", "2175551234"},
      {"(217) 555-1234", "217", "2175551234"},
      {"217 555 1234", "217", "2175551234"},
      {"1-217-555-1234", "217", "2175551234"},
      {"-12175551234", "217", "2175551234"},
      {"(1)2175551234", "217", "2175551234"},
      {"1 555 1234", "217", "2175551234"},  // the 1, then seven digits
      {"(309) 555-4321", "217", "3095554321"},
      // Without an own area code seven digits stay seven.
      {"555-1234", "", "5551234"},
      {"1-555-1234", "", "5551234"},
      {"217-555-1234", "", "2175551234"},
      // Other lengths are left as they are, for the rules to refuse.
      {"555-12349", "217", "55512349"},
      {"217000005551234", "217", "217000005551234"},
      {"---", "217", ""},
      {"1", "217", ""},
      {"11-555-1234", "217", "15551234"},  // only one 1 is the prefix
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NormalisedNumber(c.written, c.own_area_code), c.number)
        << c.written << " in " << c.own_area_code;
  }
}

TEST(PhoneNumberTest, TheOwnAreaCodeIsTheFirstAreaCodeOfThreeDigits) {
  DoorConfig config;
  EXPECT_EQ(OwnAreaCode(config), "");
  config.AreaCodes = {"217", "309"};
  EXPECT_EQ(OwnAreaCode(config), "217");
  for (const char* written : {"217 ", "(217)", "1217", "21", "2l7"}) {
    // The second entry is a valid area code, so an empty result proves that there is no falling
    // back to it.
    config.AreaCodes = {written, "309"};
    EXPECT_EQ(OwnAreaCode(config), "") << written;  // not the second either
  }
}

TEST(PhoneNumberTest, PartsAndTheShownForm) {
  EXPECT_EQ(LocalPart("2175551234"), "5551234");
  EXPECT_EQ(LocalPart("5551234"), "5551234");
  EXPECT_EQ(LocalPart("911"), "911");
  EXPECT_EQ(AreaCodeOf("2175551234"), "217");
  EXPECT_EQ(AreaCodeOf("5551234"), "");
  EXPECT_EQ(ShownNumber("2175551234"), "217-555-1234");
  EXPECT_EQ(ShownNumber("5551234"), "555-1234");
  EXPECT_EQ(ShownNumber("911"), "911");
  // A number of 15 digits is cut to its first 12 and gets no dashes.
  EXPECT_EQ(ShownNumber("217000005551234"), "217000005551");
  EXPECT_EQ(ShownNumber(""), "");
}

TEST(PhoneNumberTest, SameNumberInEveryForm) {
  // "555-12345" has eight digits, so it gets no area code and stays different from 2175551234. The
  // last pair holds no digits at all, and two empty numbers do not count as the same.
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"217-555-1234", "(217) 555-1234", true},
      {"555-1234", "1 217 555 1234", true},  // seven digits in the board's own area code
      {"555-1234", "309-555-1234", false},
      {"555-1234", "555-12345", false},
      {"---", "()", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameNumber(c.a, c.b, "217"), c.same) << c.a << " / " << c.b;
  }
}

}  // namespace
}  // namespace tornelle
