// Opens the port a PORTDEVICE value names on Linux: "none", "stdio",
// "rfc2217://HOST:PORT" (scheme in any case), or else a device path. Every
// opened driver is watched by the real clock's WaitForActivity for as long
// as it lives.
#ifndef TORNELLE_PLATFORM_LINUX_PORT_OPENER_LINUX_H_
#define TORNELLE_PLATFORM_LINUX_PORT_OPENER_LINUX_H_

#include <memory>
#include <string>

#include "platform/linux/clock_posix.h"
#include "platform/linux/uucp_lock.h"
#include "platform/serial_driver.h"

namespace tornelle {

class LinuxPortOpener : public PortOpener {
 public:
  /// `clock` (may be null) watches the opened drivers; UUCP locks live in
  /// `lock_dir`.
  explicit LinuxPortOpener(RealClock* clock, std::string lock_dir = kDefaultLockDir)
      : clock_(clock), lock_dir_(std::move(lock_dir)) {}

  std::unique_ptr<SerialDriver> Open(const std::string& device, std::string* error) override;

  /// What the last Open had to say without failing (such as "no UUCP lock
  /// taken: /var/lock: No such file or directory"), or empty.
  const std::string& notice() const { return notice_; }

  /// Splits "rfc2217://HOST:PORT" (HOST may be "[v6 address]"; anything
  /// after a further "/" or "?" is ignored). False when it is no such URL.
  static bool ParseNetworkAddress(const std::string& device, std::string* host, std::string* port);

 private:
  RealClock* clock_;
  std::string lock_dir_;
  std::string notice_;
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_LINUX_PORT_OPENER_LINUX_H_
