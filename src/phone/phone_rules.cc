#include "phone/phone_rules.h"

#include <algorithm>
#include <string>

#include "phone/phone_digits.h"
#include "phone/phone_number.h"

namespace tornelle {
bool IsDialSafe(std::string_view number) {
  return std::all_of(number.begin(), number.end(),
                     [](char c) { return IsDigit(c) || IsNumberSeparator(c); });
}

NumberFault FaultOf(std::string_view written) {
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

bool IsNeverDialled(std::string_view written) { return FaultOf(written) != NumberFault::kNone; }

}  // namespace tornelle
