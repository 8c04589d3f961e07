#include "platform/linux/keyboard_terminal.h"

#include <curses.h>

#include "platform/model/cp437.h"
#include "platform/model/terminal_keys.h"

namespace tornelle {
namespace {

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kEnter = 13;

Key Extended(int scan) { return Key{0, static_cast<uint8_t>(scan)}; }

std::optional<Key> TranslateKeyCode(int code) {
  // F1-F10 are scan codes 59-68; F11 and F12 came later, at 133 and 134;
  // shifted F1-F10 (the terminal's F13-F22) are 84-93.
  if (code >= KEY_F(1) && code <= KEY_F(10)) {
    return Extended(59 + code - KEY_F(1));
  }
  if (code == KEY_F(11)) {
    return Extended(133);
  }
  if (code == KEY_F(12)) {
    return Extended(134);
  }
  if (code >= KEY_F(13) && code <= KEY_F(22)) {
    return Extended(84 + code - KEY_F(13));
  }
  switch (code) {
    case KEY_HOME:
      return Extended(71);
    case KEY_UP:
      return Extended(72);
    case KEY_PPAGE:
      return Extended(73);
    case KEY_LEFT:
      return Extended(75);
    case KEY_B2:
      return Extended(76);
    case KEY_RIGHT:
      return Extended(77);
    case KEY_END:
      return Extended(79);
    case KEY_DOWN:
      return Extended(80);
    case KEY_NPAGE:
      return Extended(81);
    case KEY_IC:
      return Extended(82);
    case KEY_DC:
      return Extended(83);
    case KEY_BTAB:
      return Extended(15);
    case KEY_BACKSPACE:
      return Key{kBackspace, 0};
    case KEY_ENTER:
      return Key{kEnter, 0};
    default:
      return std::nullopt;  // KEY_RESIZE among others: the display sees resizes itself
  }
}

std::optional<Key> TranslateCharacter(uint32_t ch) {
  if (ch < 0x80) {
    return TypedCharacterKey(static_cast<uint8_t>(ch));
  }
  const std::optional<uint8_t> byte = UnicodeToCp437(static_cast<char32_t>(ch));
  if (!byte) {
    return std::nullopt;
  }
  return Key{*byte, 0};
}

}  // namespace

std::optional<Key> TranslateCursesKey(bool function_key, uint32_t value) {
  return function_key ? TranslateKeyCode(static_cast<int>(value)) : TranslateCharacter(value);
}

void TerminalKeyboard::TakeArrivedKeys() {
  (void)display_;  // curses reads through the session the display holds
  // Everything curses has decoded is moved here, so that nothing waits in
  // its buffer unseen by the next poll() on the terminal.
  while (!hung_up()) {
    wint_t value = 0;
    const int status = wget_wch(stdscr, &value);
    if (status == ERR) {
      return;
    }
    const std::optional<Key> key = TranslateCursesKey(status == KEY_CODE_YES, value);
    if (key) {
      Arrived(*key);
    }
  }
}

}  // namespace tornelle
