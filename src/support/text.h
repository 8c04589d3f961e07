// String and number utilities on 8-bit byte strings. They know nothing of
// locales or code pages; their behaviour at the edges (empty texts, digits
// beyond the base, overflow, a leading minus) is a contract others rely on.
#ifndef TORNELLE_SUPPORT_TEXT_H_
#define TORNELLE_SUPPORT_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace tornelle {

// Character classes of FindCharClass; every byte is in exactly one.
inline constexpr int CLASS_LETTER = 1;
inline constexpr int CLASS_DIGIT = 2;
inline constexpr int CLASS_OTHER = 4;
inline constexpr int CLASS_CONTROL = 8;
inline constexpr int CLASS_HIGH = 16;
inline constexpr int CLASS_SPACE = 32;

/// Turns a-z into A-Z in place; every other byte stays.
void UpperCase(std::string& text);
/// Reverses the text in place.
void ReverseText(std::string& text);
/// Removes every occurrence of the first character of `ch` by moving the
/// rest left; returns the new length. The text keeps its length: the caller
/// cuts it (the bytes behind the new length are left over).
int16_t RemoveChar(std::string& text, std::string_view ch);
/// 1-based position of the first byte whose class is in `mask` (low 8 bits), or 0.
int16_t FindCharClass(std::string_view text, int mask);
/// Reads `text` as a number in `base` (2-35) with an optional leading "-".
/// Returns the error flag: 0 on success (with `value` set), -1 on error
/// (with `value` left as it was).
int16_t ParseInteger(std::string_view text, int16_t base, uint16_t& value);
/// Writes `value` (unsigned) in `base` right-aligned into `field`, keeping
/// its length; returns the digit count, or -1 (bad base, empty field, or
/// field too short, which keeps the lowest digits).
int16_t FormatInteger(uint16_t value, int16_t base, std::string& field);

}  // namespace tornelle

#endif  // TORNELLE_SUPPORT_TEXT_H_
