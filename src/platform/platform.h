// Everything outside the door, bundled: the door's code reaches the
// operating system only through these interfaces. main() builds the Linux
// platform; tests build a fake one (platform/testing/).
#ifndef TORNELLE_PLATFORM_PLATFORM_H_
#define TORNELLE_PLATFORM_PLATFORM_H_

#include <functional>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/file_system.h"
#include "platform/keyboard.h"
#include "platform/serial_driver.h"
#include "platform/system.h"

namespace tornelle {

struct Platform {
  Clock& clock;
  FileSystem& files;
  PortOpener& ports;
  Keyboard& keyboard;
  Display& display;
  System& system;
  /// Called when the serial line is the door's own standard input and
  /// output: from then on the local console stays off.
  std::function<void()> release_console = [] {};
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_PLATFORM_H_
