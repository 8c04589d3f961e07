/*
 * Reduces a written phone number to one string of digits, and splits or formats that string.
 * SubscriberDigits feeds NormalisedNumber, on which SameNumber and ScreenedNumber rest; LocalPart,
 * AreaCodeOf and ShownNumber expect its result.
 */
#include "phone/phone_number.h"

#include <algorithm>

#include "phone/phone_digits.h"

namespace tornelle {
namespace {

constexpr size_t kShownSize = 12;

}  // namespace

std::string OwnAreaCode(const DoorConfig& config) {
  if (config.AreaCodes.empty() || !IsAreaCode(config.AreaCodes.front())) {
    return "";
  }
  return config.AreaCodes.front();
}

std::string SubscriberDigits(std::string_view written) {
  std::string digits = DigitsOf(written);
  if (!digits.empty() && digits.front() == '1') {
    digits.erase(0, 1);
  }
  return digits;
}

std::string NormalisedNumber(std::string_view written, std::string_view own_area_code) {
  std::string number = SubscriberDigits(written);
  if (number.size() == kLocalDigits) {
    // An empty area code inserts nothing, so the seven digits stay seven.
    number.insert(0, own_area_code);
  }
  return number;
}

bool SameNumber(std::string_view a, std::string_view b, std::string_view own_area_code) {
  const std::string number = NormalisedNumber(a, own_area_code);
  // Without the empty check, "---" and "()" would count as the same number.
  return !number.empty() && number == NormalisedNumber(b, own_area_code);
}

std::string ScreenedNumber(std::string_view selected, const DoorConfig& config) {
  return NormalisedNumber(selected, OwnAreaCode(config));
}

std::string_view LocalPart(std::string_view number) {
  // The min keeps the subtraction from wrapping round for short numbers such as "911". The view
  // points into the characters of `number` and must not outlive them.
  return number.substr(number.size() - std::min(number.size(), kLocalDigits));
}

std::string_view AreaCodeOf(std::string_view number) {
  return number.size() == kFullDigits ? number.substr(0, kAreaCodeDigits) : std::string_view();
}

std::string ShownNumber(std::string_view number) {
  if (number.size() != kLocalDigits && number.size() != kFullDigits) {
    return std::string(number.substr(0, kShownSize));
  }
  const std::string_view local = LocalPart(number);
  std::string shown;
  if (number.size() == kFullDigits) {
    shown = std::string(AreaCodeOf(number)) + "-";
  }
  shown += std::string(local.substr(0, 3)) + "-" + std::string(local.substr(3));
  return shown;
}

}  // namespace tornelle
