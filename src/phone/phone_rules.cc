/*
 * Checks numbers against a short list of permitted characters, so letters, control codes and bytes
 * above 127 fail without being named.
 */
#include "phone/phone_rules.h"

#include <algorithm>

namespace tornelle {
namespace {

bool IsDialSafeChar(char c) {
  return (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '(' || c == ')';
}

}  // namespace

bool StartsWithOne(std::string_view number) { return !number.empty() && number.front() == '1'; }

bool IsDialSafe(std::string_view number) {
  return std::all_of(number.begin(), number.end(), IsDialSafeChar);
}

}  // namespace tornelle
