// Typing slips: how far one word is from another, and which of a few known
// words a mistyped one was meant to be. The configuration check offers the
// keyword a sysop probably meant, the programs the option.
#ifndef TORNELLE_SUPPORT_NEAREST_WORD_H_
#define TORNELLE_SUPPORT_NEAREST_WORD_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tornelle {

/// The number of single-character insertions, deletions and replacements
/// that turn `a` into `b`.
size_t EditDistance(std::string_view a, std::string_view b);
/// True when `word` is near enough to `known` to be a slip of it: at most
/// two changes, and no more than half of `known`'s length.
bool IsSlipOf(std::string_view word, std::string_view known);
/// The nearest of `known` that `word` is a slip of (the first of equals),
/// or empty.
std::string NearestWord(std::string_view word, const std::vector<std::string_view>& known);

}  // namespace tornelle

#endif  // TORNELLE_SUPPORT_NEAREST_WORD_H_
