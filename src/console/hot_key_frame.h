// What both hot-key handlers do around their work: password masking is
// suspended and put back.
#ifndef TORNELLE_CONSOLE_HOT_KEY_FRAME_H_
#define TORNELLE_CONSOLE_HOT_KEY_FRAME_H_

#include "session/run.h"

namespace tornelle {

class HotKeyFrame {
 public:
  explicit HotKeyFrame(Run& run) : unmasked_(run.dialogue) {}

 private:
  Dialogue::Unmasked unmasked_;
};

/// Remembers the cursor for RestoreScreen (DIRECT mode only).
inline void SaveCursor(Run& run) {
  if (!run.Config.Direct()) {
    return;
  }
  run.screen.SaveCursor();
}

}  // namespace tornelle

#endif  // TORNELLE_CONSOLE_HOT_KEY_FRAME_H_
