// The kinds of port a PORTDEVICE value names, recognised in one place for
// the opener, the driver and the configuration check alike.
#ifndef TORNELLE_PLATFORM_PORT_KIND_H_
#define TORNELLE_PLATFORM_PORT_KIND_H_

#include <string_view>

namespace tornelle {

enum class PortKind {
  kDevice,   ///< a device path, opened through termios
  kNetwork,  ///< "rfc2217://HOST:PORT": a network serial port
  kStdio,    ///< "stdio": the line inherited as standard input and output
  kNone,     ///< "none": no device at all
};

/// The scheme of a network port's value.
inline constexpr std::string_view kNetworkScheme = "rfc2217://";

/// The kind of port `device` names: the words and the scheme in any letter
/// case; anything else is a device path.
PortKind KindOfPort(std::string_view device);

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_PORT_KIND_H_
