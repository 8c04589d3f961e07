#include "console/hot_keys.h"

#include "console/chat.h"
#include "console/shell.h"

namespace tornelle {

void ServeHotKeys(Run& run) {
  std::optional<Key> key = run.Platform.keyboard.Peek();
  if (key == kF1) {
    run.Platform.keyboard.Read();
    OperatorChat(run);
  } else if (key == kF2) {
    run.Platform.keyboard.Read();
    DosShell(run);
  }
}

}  // namespace tornelle
