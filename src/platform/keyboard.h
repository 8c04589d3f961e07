// The local keyboard of the board's console, in the PC's key codes.
#ifndef TORNELLE_PLATFORM_KEYBOARD_H_
#define TORNELLE_PLATFORM_KEYBOARD_H_

#include <cstdint>
#include <optional>

namespace tornelle {

/// A key press: `code` is the character; an extended key (a function or
/// cursor key) has code 0 and says which key in `scan` (F1 = 59, F2 = 60).
struct Key {
  uint8_t code = 0;
  uint8_t scan = 0;
  bool operator==(const Key&) const = default;
};

inline constexpr Key kF1{0, 59};
inline constexpr Key kF2{0, 60};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  /// The next key, left waiting, or nothing.
  virtual std::optional<Key> Peek() = 0;
  /// Takes the next key; call only after Peek reported one.
  virtual Key Read() = 0;
  /// True once no key can ever arrive again (standard input has ended, or
  /// the terminal has hung up).
  virtual bool Ended() = 0;
  /// True once the terminal the keys come from has hung up (its window was
  /// closed, its line dropped): nobody is at the console any more. A stream
  /// of keys that ran out is no hang-up.
  virtual bool HungUp() { return false; }
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_KEYBOARD_H_
