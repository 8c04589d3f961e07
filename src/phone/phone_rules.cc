/*
 * Decides whether a written number may be dialled. FaultOf checks characters, then length, then
 * first digit, and IsServiceNumber looks for short codes; IsNeverDialled joins the two.
 */
#include "phone/phone_rules.h"

#include <algorithm>
#include <array>
#include <string>

#include "phone/phone_digits.h"
#include "phone/phone_number.h"

namespace tornelle {
namespace {

constexpr std::array<std::string_view, 6> kEmergencyNumbers = {"911", "999", "112",
                                                               "000", "110", "119"};

bool IsEmergencyNumber(std::string_view digits) {
  return std::find(kEmergencyNumbers.begin(), kEmergencyNumbers.end(), digits) !=
         kEmergencyNumbers.end();
}

// 211, 311, ... 911: three digits, the first from 2 to 9, then "11".
bool BeginsWithServiceCode(std::string_view digits) {
  // The size check comes first because the digits are then read by index. 111 is not a service
  // code.
  return digits.size() >= kAreaCodeDigits && digits[0] >= '2' && digits[1] == '1' &&
         digits[2] == '1';
}

}  // namespace

bool IsDialSafe(std::string_view number) {
  return std::all_of(number.begin(), number.end(),
                     [](char c) { return IsDigit(c) || IsNumberSeparator(c); });
}

NumberFault FaultOf(std::string_view written) {
  // This must come first, since the later checks see digits alone: "555;1234" would pass as
  // 5551234.
  if (!IsDialSafe(written)) {
    return NumberFault::kNotDialSafe;
  }
  const std::string digits = SubscriberDigits(written);
  if (digits.size() != kLocalDigits && digits.size() != kFullDigits) {
    return NumberFault::kWrongLength;
  }
  if (digits.front() == '0') {
    return NumberFault::kFirstDigitZero;
  }
  if (digits.front() == '1') {
    return NumberFault::kFirstDigitOne;
  }
  return NumberFault::kNone;
}

bool IsServiceNumber(std::string_view written) {
  const std::string all = DigitsOf(written);
  const std::string digits = SubscriberDigits(written);
  // Both forms are needed: "112" without its leading 1 is "12" and matches only whole, while
  // "1911" matches only as "911".
  return IsEmergencyNumber(all) || IsEmergencyNumber(digits) || all.starts_with('0') ||
         digits.starts_with('0') || BeginsWithServiceCode(digits) ||
         BeginsWithServiceCode(LocalPart(digits));
}

bool IsNeverDialled(std::string_view written) {
  return FaultOf(written) != NumberFault::kNone || IsServiceNumber(written);
}

}  // namespace tornelle
