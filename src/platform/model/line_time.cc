#include "platform/model/line_time.h"

#include <algorithm>

namespace tornelle {
namespace {

constexpr int64_t kBitsPerByte = 10;

}  // namespace

void LineTime::SetRate(int bits_per_second) {
  if (bits_per_second > 0) {
    rate_ = bits_per_second;
  }
}

MonoTime LineTime::TimeOf(size_t count) const {
  const auto bits = static_cast<int64_t>(count) * kBitsPerByte;
  // Rounded up: a byte has not arrived before its last bit has.
  return MonoTime((bits * 1'000'000'000 + rate_ - 1) / rate_);
}

void LineTime::Send(size_t count, MonoTime now) {
  free_at_ = std::max(free_at_, now) + TimeOf(count);
}

void LineTime::NotYetSent(size_t count, MonoTime now) {
  free_at_ = std::max(free_at_, now + TimeOf(count));
}

}  // namespace tornelle
