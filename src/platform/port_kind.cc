/*
 * Sorts a port's name by reserved word or scheme prefix, ignoring case, and falls back to a device
 * path.
 */
#include "platform/port_kind.h"

#include <algorithm>
#include <cctype>

namespace tornelle {
namespace {

bool SameWord(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    return std::tolower(x) == std::tolower(y);
  });
}

}  // namespace

PortKind KindOfPort(std::string_view device) {
  if (SameWord(device, "none")) {
    return PortKind::kNone;
  }
  if (SameWord(device, "stdio")) {
    return PortKind::kStdio;
  }
  // substr clamps its length, so a value shorter than the scheme is compared whole and fails to
  // match.
  if (SameWord(device.substr(0, kNetworkScheme.size()), kNetworkScheme)) {
    return PortKind::kNetwork;
  }
  return PortKind::kDevice;
}

}  // namespace tornelle
