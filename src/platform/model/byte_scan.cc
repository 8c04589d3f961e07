#include "platform/model/byte_scan.h"

#include <cstdint>
#include <cstring>

namespace tornelle {
namespace {

// Sixteen bytes as one value: the compiler keeps it in a vector register
// and does each operation on all of them at once.
using Lanes = uint8_t __attribute__((vector_size(16)));
constexpr size_t kLanes = sizeof(Lanes);
constexpr size_t kStep = 4 * kLanes;

Lanes Load(const char* at) {
  Lanes lanes;
  std::memcpy(&lanes, at, sizeof lanes);
  return lanes;
}

bool AnyLaneSet(Lanes lanes) {
  uint64_t low;
  uint64_t high;
  std::memcpy(&low, &lanes, sizeof low);
  std::memcpy(&high, reinterpret_cast<const char*>(&lanes) + sizeof low, sizeof high);
  return (low | high) != 0;
}

// The lanes where an LF does not follow a CR, for the sixteen bytes at `at`.
Lanes LoneLfs(const char* at) {
  return reinterpret_cast<Lanes>(Load(at) == '\n') & reinterpret_cast<Lanes>(Load(at - 1) != '\r');
}

}  // namespace

bool AllAscii(std::string_view bytes) {
  const char* data = bytes.data();
  size_t i = 0;
  for (; i + kStep <= bytes.size(); i += kStep) {
    const Lanes any = Load(data + i) | Load(data + i + kLanes) | Load(data + i + 2 * kLanes) |
                      Load(data + i + 3 * kLanes);
    if (AnyLaneSet(any & 0x80)) {
      return false;
    }
  }
  for (; i < bytes.size(); ++i) {
    if (static_cast<uint8_t>(data[i]) >= 0x80) {
      return false;
    }
  }
  return true;
}

bool EveryLfFollowsCr(std::string_view bytes) {
  if (bytes.empty()) {
    return true;
  }
  if (bytes.front() == '\n') {
    return false;
  }
  // Each byte from the second on is looked at with the one before it.
  const char* data = bytes.data();
  size_t i = 1;
  for (; i + kStep <= bytes.size(); i += kStep) {
    const Lanes lone = LoneLfs(data + i) | LoneLfs(data + i + kLanes) |
                       LoneLfs(data + i + 2 * kLanes) | LoneLfs(data + i + 3 * kLanes);
    if (AnyLaneSet(lone)) {
      return false;
    }
  }
  for (; i < bytes.size(); ++i) {
    if (data[i] == '\n' && data[i - 1] != '\r') {
      return false;
    }
  }
  return true;
}

}  // namespace tornelle
