// Whole-buffer looks at text on its way out, 64 bytes a step: a file goes
// through them block by block, so they run at the speed of memory.
#ifndef TORNELLE_PLATFORM_MODEL_BYTE_SCAN_H_
#define TORNELLE_PLATFORM_MODEL_BYTE_SCAN_H_

#include <string_view>

namespace tornelle {

/// True when no byte of `bytes` is above 127.
bool AllAscii(std::string_view bytes);
/// True when every LF in `bytes` comes right after a CR (there may be none).
bool EveryLfFollowsCr(std::string_view bytes);

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_MODEL_BYTE_SCAN_H_
