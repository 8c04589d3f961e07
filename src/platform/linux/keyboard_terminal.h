// The local keyboard when the door runs on a terminal: keys decoded by
// ncurses (raw mode, function and cursor keys through the keypad) and turned
// into the PC's key codes. Enter is 13, Backspace 8, Escape 27; function and
// cursor keys are 0 and their PC scan code (F1 = 0 59, F2 = 0 60), and so
// are Ctrl-T and Ctrl-D, for a terminal without function keys; typed UTF-8
// characters come back as their code page 437 byte where it has one. A
// terminal that hangs up ends the keyboard, and is never watched again.
#ifndef TORNELLE_PLATFORM_LINUX_KEYBOARD_TERMINAL_H_
#define TORNELLE_PLATFORM_LINUX_KEYBOARD_TERMINAL_H_

#include <cstdint>
#include <optional>

#include "platform/keyboard.h"
#include "platform/linux/display_curses.h"
#include "platform/linux/keyboard_queue.h"

namespace tornelle {

/// The PC key for what curses reported: a key code (`function_key`, a
/// KEY_ value) or a character. Keys the PC has no code for give nothing.
std::optional<Key> TranslateCursesKey(bool function_key, uint32_t value);

class TerminalKeyboard : public QueuedKeyboard {
 public:
  /// Reads keys through the curses session that `display` opened, which
  /// must outlive this keyboard.
  explicit TerminalKeyboard(CursesDisplay& display) : QueuedKeyboard(0), display_(display) {}

 private:
  void TakeArrivedKeys() override;

  CursesDisplay& display_;
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_LINUX_KEYBOARD_TERMINAL_H_
