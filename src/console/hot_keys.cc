#include "console/hot_keys.h"

namespace tornelle {

void ServeHotKeys(Run& run) {
  if (!run.hot_keys_armed || run.hot_key_handler_running) return;
  // The chat and the command interpreter are bound here when they exist.
}

}  // namespace tornelle
