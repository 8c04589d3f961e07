// A fast way past the lines of a long text that cannot matter: the search
// for the next line whose first byte is one of a few, looking at sixteen
// bytes at a time. The bad-number check skips with it the lines that can no
// longer refuse the number, which in a long list is nearly every line.
#ifndef TORNELLE_PHONE_LINE_START_FILTER_H_
#define TORNELLE_PHONE_LINE_START_FILTER_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace tornelle {

class LineStartFilter {
 public:
  static constexpr size_t kMostWanted = 4;
  /// Wanted first bytes: those of `wanted` (at most kMostWanted of them),
  /// and every byte up to 0x2D (the line ends,
  /// the blank, "(", ")" and "-" among them, so that empty lines and lines
  /// that begin with a separator are always found). `widest`: with the
  /// widest vectors the processor has, else sixteen bytes at a time
  /// everywhere (for tests of that path).
  explicit LineStartFilter(std::string_view wanted, bool widest = true);
  /// The first place in [from, end] right behind a '\n' of [from, end)
  /// whose byte is wanted, or is `end` itself (the line's first byte comes
  /// later); null when no line that begins in the range is wanted.
  const char* Next(const char* from, const char* end) const;

 private:
  bool Wanted(unsigned char c) const {
    return c <= kLastSmallByte || std::find(wanted_.begin(), wanted_.end(), c) != wanted_.end();
  }
  static constexpr unsigned char kLastSmallByte = 0x2D;
  // Unused places repeat a small byte, which is wanted anyway.
  std::array<unsigned char, kMostWanted> wanted_;
  bool widest_;
};

}  // namespace tornelle

#endif  // TORNELLE_PHONE_LINE_START_FILTER_H_
