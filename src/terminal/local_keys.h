// The operator's keyboard, in the manner of the BIOS keyboard functions:
// look at the next key without taking it, or take it.
#ifndef TORNELLE_TERMINAL_LOCAL_KEYS_H_
#define TORNELLE_TERMINAL_LOCAL_KEYS_H_

#include <optional>

#include "platform/keyboard.h"

namespace tornelle {

/// The next local key, left waiting.
inline std::optional<Key> KeyboardPeek(Keyboard& keyboard) { return keyboard.Peek(); }
/// Takes the next local key.
inline Key KeyboardRead(Keyboard& keyboard) { return keyboard.Read(); }

}  // namespace tornelle

#endif  // TORNELLE_TERMINAL_LOCAL_KEYS_H_
