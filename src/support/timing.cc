#include "support/timing.h"

namespace tornelle {

void WaitTicks(Clock& clock, uint16_t n) {
  if (n == 0) {
    return;
  }
  clock.SleepUntil(clock.Now() + TicksToDuration(n));
}

void WaitSeconds(Clock& clock, uint16_t n) {
  if (n == 0) {
    return;
  }
  // Eighteen ticks stand for a second, as on the PC: a little under a second.
  clock.SleepUntil(clock.Now() + TicksToDuration(18u * n));
}

bool FileExists(FileSystem& files, const std::string& name) { return files.CanRead(name); }

void FlushKeyboard(Keyboard& keyboard) {
  while (keyboard.Peek()) {
    keyboard.Read();
  }
}

}  // namespace tornelle
