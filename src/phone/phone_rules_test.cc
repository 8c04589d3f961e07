#include "phone/phone_rules.h"

#include <gtest/gtest.h>

namespace tornelle {
namespace {

TEST(PhoneRulesTest, StartsWithOneLooksAtTheFirstCharacterOnly) {
  EXPECT_TRUE(StartsWithOne("1"));
  EXPECT_TRUE(StartsWithOne("1-800-555-1234"));
  EXPECT_FALSE(StartsWithOne(""));
  EXPECT_FALSE(StartsWithOne(" 1"));
  EXPECT_FALSE(StartsWithOne("(1)"));
  EXPECT_FALSE(StartsWithOne("555-1111"));
}

TEST(PhoneRulesTest, DialSafeNumbersHoldOnlyDigitsBlanksAndSeparators) {
  for (const char* number : {"", "5551234", "555-1234", "(416) 555-1234", " 0 9 ", "()--"}) {
    EXPECT_TRUE(IsDialSafe(number)) << number;
  }
  // Each of these is a modem command or modifier inside a dial string, or a
  // control code.
  for (const char* number :
       {"555;", "555,1234", "555W1234", "555w1234", "WORKPHONE", "555!", "@555", "555$", "^555",
        "555+", "555.1234", "*70", "#5", "555\r", "555\x1b", "5\x80"}) {
    EXPECT_FALSE(IsDialSafe(number)) << number;
  }
}

}  // namespace
}  // namespace tornelle
