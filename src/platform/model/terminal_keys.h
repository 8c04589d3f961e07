// What a terminal sends when a key is pressed, as the PC's key codes, for a
// terminal that curses does not drive (TERM unset, unknown, or one that
// cannot place the cursor). Typed UTF-8 characters become their code page
// 437 byte, Enter (CR or LF) is 13, Backspace (DEL or BS) is 8, and the
// escape sequences that common terminals send for function and cursor keys
// become extended keys (F1 = 0 59). A terminal without function keys has
// two control keys in their place, on every terminal: Ctrl-T for F1 (talk
// to the caller) and Ctrl-D for F2 (the DOS shell).
#ifndef TORNELLE_PLATFORM_MODEL_TERMINAL_KEYS_H_
#define TORNELLE_PLATFORM_MODEL_TERMINAL_KEYS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace tornelle {

/// The control key that stands for F1 (Ctrl-T) and for F2 (Ctrl-D).
inline constexpr uint8_t kChatControlKey = 0x14;
inline constexpr uint8_t kShellControlKey = 0x04;
/// How the operator is told of them.
inline constexpr char kHotKeyFallbackText[] = "Ctrl-T stands for F1 (chat), Ctrl-D for F2 (shell)";

/// The key a control code or character typed on a terminal stands for:
/// F1 and F2 for their control keys, Enter, Backspace, or the character.
Key TypedCharacterKey(uint8_t code);

class TerminalKeyDecoder {
 public:
  /// The keys in `bytes`, the next piece of what the terminal sent. A
  /// character or an escape sequence cut at the end of the piece is
  /// finished by the next one; an ESC that ends a piece is the Escape key,
  /// since a terminal sends a whole sequence at once. Sequences of no key
  /// the PC has, and characters the code page lacks, give nothing.
  std::vector<Key> Decode(std::string_view bytes);

 private:
  void Take(uint8_t byte, std::vector<Key>* keys);
  void TakeUtf8(uint8_t byte, std::vector<Key>* keys);
  void TakeSequence(uint8_t byte, std::vector<Key>* keys);

  enum class State { kText, kEscape, kSequence };
  State state_ = State::kText;
  std::string sequence_;  // after ESC: the introducer and what followed
  char32_t utf8_value_ = 0;
  int utf8_left_ = 0;
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_MODEL_TERMINAL_KEYS_H_
