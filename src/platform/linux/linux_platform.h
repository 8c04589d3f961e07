// The platform of a real run on Linux: the monotonic clock, the POSIX file
// system, the serial ports, the terminal (drawn with curses when stdin and
// stdout are a terminal, a plain stream otherwise), the process environment
// and the signals, which become stop requests that the clock's waits wake
// for.
//
// The terminal is taken over only when the door first draws, so that
// --help, or a message printed before the screen is set up, reaches the
// terminal as plain text; and it is never taken when the serial line is the
// door's own standard input and output (PORTDEVICE stdio).
#ifndef TORNELLE_PLATFORM_LINUX_LINUX_PLATFORM_H_
#define TORNELLE_PLATFORM_LINUX_LINUX_PLATFORM_H_

#include <memory>

#include "platform/linux/clock_posix.h"
#include "platform/linux/file_system_posix.h"
#include "platform/linux/port_opener_linux.h"
#include "platform/linux/signal_pipe.h"
#include "platform/linux/system_posix.h"
#include "platform/platform.h"

namespace tornelle {

class LocalConsole;
class DrawingClock;

class LinuxPlatform {
 public:
  LinuxPlatform();
  ~LinuxPlatform();
  LinuxPlatform(const LinuxPlatform&) = delete;
  LinuxPlatform& operator=(const LinuxPlatform&) = delete;

  Platform& platform() { return *platform_; }

 private:
  RealClock real_clock_;
  SignalPipe signals_{&real_clock_};
  std::unique_ptr<LocalConsole> console_;
  std::unique_ptr<DrawingClock> clock_;
  PosixFileSystem files_;
  LinuxPortOpener ports_{&real_clock_};
  PosixSystem system_{&signals_};
  std::unique_ptr<Platform> platform_;
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_LINUX_LINUX_PLATFORM_H_
