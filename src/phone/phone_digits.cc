/*
 * Reduces a written number to its digits, dropping separators and letters alike.
 */
#include "phone/phone_digits.h"

#include <algorithm>
#include <iterator>

namespace tornelle {

std::string DigitsOf(std::string_view number) {
  std::string digits;
  std::copy_if(number.begin(), number.end(), std::back_inserter(digits), IsDigit);
  return digits;
}

}  // namespace tornelle
