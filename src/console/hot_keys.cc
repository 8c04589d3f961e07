#include "console/hot_keys.h"

namespace tornelle {

void HotKeys::Serve() {
  Keyboard& keyboard = platform_.keyboard;
  std::optional<Key> key = keyboard.Peek();
  if (key == kF1) {
    keyboard.Read();
    OperatorChat();
  } else if (key == kF2) {
    keyboard.Read();
    DosShell();
  }
}

}  // namespace tornelle
