/*
 * Chooses a serial driver by the kind of port a device name denotes, and takes network addresses
 * apart for the driver that connects. A failed open returns null with the reason in error.
 */
#include "platform/linux/port_opener_linux.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "platform/linux/serial_none.h"
#include "platform/linux/serial_rfc2217.h"
#include "platform/linux/serial_stdio.h"
#include "platform/linux/serial_termios.h"
#include "platform/port_kind.h"

namespace tornelle {

bool LinuxPortOpener::ParseNetworkAddress(const std::string& device, std::string* host,
                                          std::string* port) {
  if (KindOfPort(device) != PortKind::kNetwork) {
    return false;
  }
  std::string rest = device.substr(kNetworkScheme.size());
  // Cuts "host:7000/?logging=debug" down to "host:7000"; with neither character present,
  // find_first_of gives npos and the whole text stays.
  rest = rest.substr(0, rest.find_first_of("/?"));
  size_t colon;
  // A v6 address has colons of its own, so the port's colon must directly follow the bracket: in
  // "[::1]:7000" close is 4, colon is 5 and the host is "::1".
  if (!rest.empty() && rest[0] == '[') {
    size_t close = rest.find(']');
    if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':') {
      return false;
    }
    *host = rest.substr(1, close - 1);
    colon = close + 1;
  } else {
    colon = rest.rfind(':');
    if (colon == std::string::npos) {
      return false;
    }
    *host = rest.substr(0, colon);
  }
  *port = rest.substr(colon + 1);
  // Only digits are asked for here; the port's numeric range is not checked.
  return !host->empty() && !port->empty() &&
         std::all_of(port->begin(), port->end(), [](unsigned char c) { return std::isdigit(c); });
}

std::unique_ptr<SerialDriver> LinuxPortOpener::Open(const std::string& device, std::string* error) {
  // Cleared first, so that a notice from an earlier Open is not taken for this one's.
  notice_.clear();
  switch (KindOfPort(device)) {
    case PortKind::kNone:
      return std::make_unique<NoSerial>();
    case PortKind::kStdio:
      return OpenStdioSerial(STDIN_FILENO, STDOUT_FILENO, clock_, error);
    case PortKind::kNetwork: {
      std::string host, port;
      if (!ParseNetworkAddress(device, &host, &port)) {
        *error = "bad network port address: " + device + " (want rfc2217://HOST:PORT)";
        return nullptr;
      }
      return Rfc2217Serial::Connect(host, port, clock_, error);
    }
    case PortKind::kDevice:
      break;
  }
  if (device.empty()) {
    *error = "no port device named";
    return nullptr;
  }
  return TermiosSerial::Open(device, lock_dir_, clock_, error, &notice_);
}

}  // namespace tornelle
