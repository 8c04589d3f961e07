/*
 * Edits, classifies and converts byte strings without keeping state between calls. The in-place
 * routines write within the length the string already has. ParseInteger and FormatInteger share
 * one base check and opposite digit mappings: letters are read in either case but written as
 * capitals.
 */
#include "support/text.h"

#include <algorithm>

namespace tornelle {
namespace {

constexpr int16_t kLowestBase = 2;
// With 35 as the limit the highest digit is "Y" (34); "Z" is worth 35 and fails in any base.
constexpr int16_t kHighestBase = 35;

bool BaseInRange(int16_t base) { return base >= kLowestBase && base <= kHighestBase; }

int ClassOf(uint8_t byte) {
  if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')) {
    return CLASS_LETTER;
  }
  if (byte >= '0' && byte <= '9') {
    return CLASS_DIGIT;
  }
  if (byte == ' ') {
    return CLASS_SPACE;
  }
  if (byte < 32 || byte == 127) {
    return CLASS_CONTROL;
  }
  if (byte >= 128) {
    return CLASS_HIGH;
  }
  return CLASS_OTHER;
}

// The digit value of a character ("0"-"9", "A"-"Z", "a"-"z"), or -1.
int DigitValue(uint8_t c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'Z') {
    return c - 'A' + 10;
  }
  if (c >= 'a' && c <= 'z') {
    return c - 'a' + 10;
  }
  return -1;
}

char DigitChar(unsigned remainder) {
  // 55 is 'A' - 10, so 10 gives "A" and 34 gives "Y".
  return static_cast<char>(remainder < 10 ? '0' + remainder : 55 + remainder);
}

}  // namespace

void UpperCase(std::string& text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 32);
    }
  }
}

void ReverseText(std::string& text) { std::reverse(text.begin(), text.end()); }

int16_t RemoveChar(std::string& text, std::string_view ch) {
  if (text.empty()) {
    return 0;
  }
  if (ch.empty()) {
    return static_cast<int16_t>(text.size());
  }
  // Copied first, since `ch` may be a view into the text being compacted.
  const char gone = ch.front();
  // "555-12--3456" without "-" becomes "555123456" followed by three copies of "6".
  const char last = text.back();
  size_t kept = 0;
  for (char c : text) {
    if (c != gone) {
      text[kept++] = c;
    }
  }
  // Closing each gap by moving the rest left leaves copies of the last byte
  // behind the new end; keep it that way for callers that look past it.
  std::fill(text.begin() + static_cast<std::ptrdiff_t>(kept), text.end(), last);
  return static_cast<int16_t>(kept);
}

int16_t FindCharClass(std::string_view text, int mask) {
  const int wanted = mask & 0xFF;
  for (size_t i = 0; i < text.size(); ++i) {
    if (ClassOf(static_cast<uint8_t>(text[i])) & wanted) {
      return static_cast<int16_t>(i + 1);
    }
  }
  return 0;
}

int16_t ParseInteger(std::string_view text, int16_t base, uint16_t& value) {
  constexpr int16_t kError = -1;
  if (text.empty() || !BaseInRange(base)) {
    return kError;
  }
  bool negative = false;
  if (text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
    if (text.empty()) {
      return kError;
    }
  }
  uint32_t accumulator = 0;
  for (char c : text) {
    int digit = DigitValue(static_cast<uint8_t>(c));
    if (digit < 0 || digit >= base) {
      return kError;
    }
    // The accumulator is at most 65535 here, so even times 35 it fits in 32 bits; checking after
    // each step keeps that true.
    accumulator *= static_cast<uint32_t>(base);
    if (accumulator > 0xFFFF) {
      return kError;
    }
    accumulator += static_cast<uint32_t>(digit);
    if (accumulator > 0xFFFF) {
      return kError;
    }
  }
  if (negative) {
    // 32768 is let through because "-32768" is the lowest signed word.
    if (accumulator > 32768) {
      return kError;
    }
    // Two's complement in 16 bits: "-1" gives 65535, and "-0" folds from 0x10000 back to 0.
    accumulator = (0x10000 - accumulator) & 0xFFFF;
  }
  value = static_cast<uint16_t>(accumulator);
  return 0;
}

int16_t FormatInteger(uint16_t value, int16_t base, std::string& field) {
  if (!BaseInRange(base) || field.empty()) {
    return -1;
  }
  const unsigned divisor = static_cast<unsigned>(base);
  unsigned rest = value;
  int16_t count = 0;
  // Digits come out lowest first, so the field fills from its end. The test for zero follows the
  // write, so value 0 still yields one digit.
  for (size_t pos = field.size(); pos > 0; --pos) {
    field[pos - 1] = DigitChar(rest % divisor);
    rest /= divisor;
    ++count;
    if (rest == 0) {
      return count;
    }
  }
  return -1;  // the field is full and digits remain: it holds the lowest ones
}

}  // namespace tornelle
