// Timing and file routines: the tick waits, the file test and the keyboard
// flush. The waits sleep on the monotonic clock, so they last their length
// also across midnight, and serve nothing while they last.
#ifndef TORNELLE_SUPPORT_TIMING_H_
#define TORNELLE_SUPPORT_TIMING_H_

#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/keyboard.h"

namespace tornelle {

/// Waits `n` PC clock ticks (n / 18.2 s); returns at once for 0.
void WaitTicks(Clock& clock, uint16_t n);
/// Waits 18 x `n` ticks (a little under n seconds); returns at once for 0.
void WaitSeconds(Clock& clock, uint16_t n);
/// True (the program's -1) when the file can be opened for reading.
bool FileExists(FileSystem& files, const std::string& name);
/// Throws away the keys waiting now; later keys stay.
void FlushKeyboard(Keyboard& keyboard);

}  // namespace tornelle

#endif  // TORNELLE_SUPPORT_TIMING_H_
