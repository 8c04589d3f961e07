// What both hot-key handlers do around their work: password masking is
// suspended and put back.
#ifndef TORNELLE_CONSOLE_HOT_KEY_FRAME_H_
#define TORNELLE_CONSOLE_HOT_KEY_FRAME_H_

#include "session/run.h"

namespace tornelle {

class HotKeyFrame {
 public:
  explicit HotKeyFrame(Run& run) : run_(run), was_masked_(run.MaskEcho != 0) {
    run_.MaskEcho = 0;
  }
  ~HotKeyFrame() {
    if (was_masked_) {
      run_.MaskEcho = -1;
    }
  }
  HotKeyFrame(const HotKeyFrame&) = delete;
  HotKeyFrame& operator=(const HotKeyFrame&) = delete;

 private:
  Run& run_;
  bool was_masked_;
};

/// Remembers the cursor for RestoreScreen (DIRECT mode only).
inline void SaveCursor(Run& run) {
  if (!run.Config.Direct()) {
    return;
  }
  run.SavedCursorRow = run.Screen.cursor_row();
  run.SavedCursorColumn = run.Screen.cursor_column();
}

}  // namespace tornelle

#endif  // TORNELLE_CONSOLE_HOT_KEY_FRAME_H_
