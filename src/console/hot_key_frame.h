// What both hot-key handlers do around their work: password masking is
// suspended and put back, and in DIRECT mode the cursor is remembered for
// RestoreScreen.
#ifndef TORNELLE_CONSOLE_HOT_KEY_FRAME_H_
#define TORNELLE_CONSOLE_HOT_KEY_FRAME_H_

#include "console/hot_keys.h"

namespace tornelle {

class HotKeys::Frame {
 public:
  Frame(Dialogue& dialogue, LocalScreen& screen, const DoorConfig& config) : unmasked_(dialogue) {
    if (config.Direct()) {
      screen.SaveCursor();
    }
  }

 private:
  Dialogue::Unmasked unmasked_;
};

}  // namespace tornelle

#endif  // TORNELLE_CONSOLE_HOT_KEY_FRAME_H_
