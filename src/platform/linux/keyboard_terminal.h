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
#include <deque>
#include <optional>

#include "platform/keyboard.h"
#include "platform/linux/display_curses.h"
#include "platform/pollable.h"

namespace tornelle {

/// The PC key for what curses reported: a key code (`function_key`, a
/// KEY_ value) or a character. Keys the PC has no code for give nothing.
std::optional<Key> TranslateCursesKey(bool function_key, uint32_t value);

class TerminalKeyboard : public Keyboard, public Pollable {
 public:
  /// Reads keys through the curses session that `display` opened, which
  /// must outlive this keyboard.
  explicit TerminalKeyboard(CursesDisplay& display) : display_(display) {}

  /// The next key, left waiting, or nothing.
  std::optional<Key> Peek() override;
  /// Takes the next key; a zero key when there is none.
  Key Read() override;
  /// True once the terminal has hung up and every key was taken.
  bool Ended() override { return hung_up_ && keys_.empty(); }
  /// True once the terminal has hung up (a wait saw it).
  bool HungUp() override { return hung_up_; }

  /// Standard input, where the terminal's keys arrive, until it hangs up.
  int PollFd() const override { return hung_up_ ? -1 : 0; }
  short PollEvents() const override;
  /// Takes what arrived into the key queue.
  void OnPolled(short revents) override;

 private:
  void TakeArrivedKeys();

  CursesDisplay& display_;
  std::deque<Key> keys_;
  bool hung_up_ = false;
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_LINUX_KEYBOARD_TERMINAL_H_
