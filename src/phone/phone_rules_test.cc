/*
 * Checks the dialling rules with tables of written numbers: the characters allowed, the first
 * fault found, and the service and emergency codes. The last test also ties IsServiceNumber to
 * IsNeverDialled, which must refuse whatever the former recognises.
 */
#include "phone/phone_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace tornelle {
namespace {

TEST(PhoneRulesTest, DialSafeNumbersHoldOnlyDigitsBlanksAndSeparators) {
  // The empty string passes because there is no character to object to; FaultOf refuses it later
  // for its length.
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

TEST(PhoneRulesTest, APhoneNumberHasSevenOrTenDigitsAndNoZeroOrOneFirst) {
  struct Case {
    const char* written;
    NumberFault fault;
  };
  // Length is judged after the long-distance 1 is gone: "1-555-123" leaves six digits. "11234567"
  // leaves 1234567, which has the right length and so fails on its first digit instead.
  const std::vector<Case> cases = {
      {"555-1234", NumberFault::kNone},
      {"217 555 1234", NumberFault::kNone},
      {"1-217-555-1234", NumberFault::kNone},  // the long-distance 1 does not count
      {"-12175551234", NumberFault::kNone},
      {"(1)2175551234", NumberFault::kNone},
      {"555,1234", NumberFault::kNotDialSafe},
      {"", NumberFault::kWrongLength},
      {"---", NumberFault::kWrongLength},
      {"()", NumberFault::kWrongLength},
      {"555", NumberFault::kWrongLength},
      {"12", NumberFault::kWrongLength},
      {"555-12349", NumberFault::kWrongLength},
      {"217000005551234", NumberFault::kWrongLength},
      {"2170009761234", NumberFault::kWrongLength},
      {"1-555-123", NumberFault::kWrongLength},
      {"012-3456", NumberFault::kFirstDigitZero},
      {"-0123456789", NumberFault::kFirstDigitZero},  // the first digit, not character
      {"11234567", NumberFault::kFirstDigitOne},
      {"(1) 123-456-7890", NumberFault::kFirstDigitOne},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FaultOf(c.written), c.fault) << c.written;
  }
}

TEST(PhoneRulesTest, ServiceAndEmergencyNumbersInAnyForm) {
  // The codes are found at different places: "217-911-1234" by its local part 9111234,
  // "1-0-555-1234" by the 0 after the long-distance 1, and "1411" by the 411 that is left.
  for (const char* written : {"911",          "9-1-1",
                              "(911)",        "1911",
                              "999",          "112",
                              "000",          "110",
                              "119",          "0",
                              "0123456",      "1-0-555-1234",
                              "411",          "311",
                              "1411",         "911-1234",
                              "217-911-1234", "(217) 411-5555",
                              "411-555-1234", "1-811-555-1234",
                              "211 555 1234"}) {
    EXPECT_TRUE(IsServiceNumber(written)) << written;
    EXPECT_TRUE(IsNeverDialled(written)) << written;
  }
  // Real subscriber numbers that only look near one.
  for (const char* written :
       {"555-1234", "217-555-1234", "921-1234", "217-191-1234", "1-217-555-9110", "555-0911"}) {
    EXPECT_FALSE(IsServiceNumber(written)) << written;
  }
  EXPECT_FALSE(IsNeverDialled("217-555-1234"));
  EXPECT_TRUE(IsNeverDialled("555"));  // no service code, but no phone number either
}

}  // namespace
}  // namespace tornelle
