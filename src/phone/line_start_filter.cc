#include "phone/line_start_filter.h"

#include <cstdint>
#include <cstring>

namespace tornelle {
namespace {

// Bytes side by side; GCC and Clang turn the operations on them into the
// processor's vector instructions (SSE2 or AVX2 on x86-64, NEON on ARM).
using Bytes16 = unsigned char __attribute__((vector_size(16)));
using Bytes32 = unsigned char __attribute__((vector_size(32)));

// Passes over whole vectors of bytes as long as none holds a line end with
// a wanted byte right behind it; the place where one may be, or the last
// stretch too short for a vector, is left to the byte-by-byte search.
using Wanted = std::array<unsigned char, LineStartFilter::kMostWanted>;

template <typename Bytes>
const unsigned char* PassUnwanted(const unsigned char* p, const unsigned char* end,
                                  const Wanted& wanted, unsigned char small) {
  constexpr long kWidth = sizeof(Bytes);
  Bytes newline, smalls;
  std::array<Bytes, LineStartFilter::kMostWanted> wanteds;
  for (long i = 0; i < kWidth; ++i) {
    newline[i] = '\n';
    smalls[i] = small;
    for (size_t w = 0; w < wanted.size(); ++w) {
      wanteds[w][i] = wanted[w];
    }
  }
  while (end - p > kWidth) {
    Bytes here, after;
    std::memcpy(&here, p, sizeof here);
    std::memcpy(&after, p + 1, sizeof after);
    const auto is_wanted = (after == wanteds[0]) | (after == wanteds[1]) | (after == wanteds[2]) |
                           (after == wanteds[3]) | (after <= smalls);
    const auto found = (here == newline) & is_wanted;
    uint64_t words[sizeof found / sizeof(uint64_t)];
    std::memcpy(words, &found, sizeof found);
    uint64_t any = 0;
    for (uint64_t word : words) {
      any |= word;
    }
    if (any != 0) {
      break;
    }
    p += kWidth;
  }
  return p;
}

const unsigned char* PassUnwantedNarrow(const unsigned char* p, const unsigned char* end,
                                        const Wanted& wanted, unsigned char small) {
  return PassUnwanted<Bytes16>(p, end, wanted, small);
}

#if defined(__x86_64__)
// Twice the width where the processor has it: the scan of a long list costs
// clearly less beside the read of it.
__attribute__((target("avx2"))) const unsigned char* PassUnwantedWide(const unsigned char* p,
                                                                      const unsigned char* end,
                                                                      const Wanted& wanted,
                                                                      unsigned char small) {
  return PassUnwanted<Bytes32>(p, end, wanted, small);
}

const auto kPassWidest = __builtin_cpu_supports("avx2") ? PassUnwantedWide : PassUnwantedNarrow;
#else
const auto kPassWidest = PassUnwantedNarrow;
#endif

}  // namespace

LineStartFilter::LineStartFilter(std::string_view wanted, bool widest) : widest_(widest) {
  wanted_.fill(kLastSmallByte);
  for (size_t i = 0; i < wanted.size() && i < kMostWanted; ++i) {
    wanted_[i] = static_cast<unsigned char>(wanted[i]);
  }
}

const char* LineStartFilter::Next(const char* from, const char* end) const {
  const auto* const e = reinterpret_cast<const unsigned char*>(end);
  const auto pass = widest_ ? kPassWidest : PassUnwantedNarrow;
  const auto* p = pass(reinterpret_cast<const unsigned char*>(from), e, wanted_, kLastSmallByte);
  for (; p < e; ++p) {
    if (*p == '\n' && (p + 1 == e || Wanted(p[1]))) {
      return reinterpret_cast<const char*>(p + 1);
    }
  }
  return nullptr;
}

}  // namespace tornelle
