#include "console/hot_keys.h"

#include "console/chat.h"
#include "console/shell.h"

namespace tornelle {

void ServeHotKeys(Run& run) {
  if (!run.hot_keys_armed || run.hot_key_handler_running) {
    return;
  }
  std::optional<Key> key = run.platform.keyboard.Peek();
  if (key == kF1) {
    run.platform.keyboard.Read();
    OperatorChat(run);
  } else if (key == kF2) {
    run.platform.keyboard.Read();
    DosShell(run);
  }
}

}  // namespace tornelle
