// Flag patterns: how the configuration says, flag by flag, what becomes of
// a validated caller's eight flags of one set. "X" or "1" sets a flag, "-"
// or "0" clears it, "N" keeps it; the first character stands for flag 1
// (bit 0). A pattern shorter than eight characters clears the flags above
// its length, and an "N" in it copies the flag that its position stands for
// once the pattern is read from its end (bit 8 - i for the i-th character
// from the end). Characters in front of the last eight are never looked at.
#ifndef TORNELLE_CONFIG_FLAG_PATTERN_H_
#define TORNELLE_CONFIG_FLAG_PATTERN_H_

#include <cstdint>
#include <optional>
#include <string>

namespace tornelle {

/// The new flag byte for `pattern` (already upper-cased) and the set's
/// `current` byte. Nothing when the pattern yields no base-2 number: it
/// holds a character other than X, -, N, 0 and 1, or it is empty.
std::optional<uint8_t> ApplyFlagPattern(std::string pattern, uint8_t current);

}  // namespace tornelle

#endif  // TORNELLE_CONFIG_FLAG_PATTERN_H_
