/*
 * Runs one table of curses reports through TranslateCursesKey and compares each result with the PC
 * key expected. It needs no terminal and no curses session, since the translation depends on its
 * two arguments alone.
 */
#include "platform/linux/keyboard_terminal.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <vector>

namespace tornelle {
namespace {

TEST(TranslateCursesKeyTest, KeysBecomePcCodes) {
  struct Case {
    // Part of the input, not a label: KEY_ values start above 255, where they overlap Unicode
    // characters, so the number alone does not say which of the two was meant.
    bool function_key;
    uint32_t value;
    std::optional<Key> key;
  };
  // The function key rows sit at the edges of the ranges: KEY_F(10) gives 59 + 10 - 1 = 68,
  // KEY_F(22) gives 84 + 22 - 13 = 93, and KEY_F(23) falls past both to nothing. Among the
  // characters, é has a code page 437 byte, 130, and € has none.
  const std::vector<Case> cases = {
      {false, 'a', Key{'a', 0}},
      {false, 27, Key{27, 0}},
      {false, 13, Key{13, 0}},
      {false, 10, Key{13, 0}},
      {false, 127, Key{8, 0}},
      {false, 8, Key{8, 0}},
      {false, 3, Key{3, 0}},
      {false, 0x14, kF1},  // Ctrl-T and Ctrl-D, for a terminal without function keys
      {false, 0x04, kF2},
      {false, U'é', Key{130, 0}},
      {false, U'½', Key{171, 0}},
      {false, U'€', std::nullopt},
      {true, static_cast<uint32_t>(KEY_F(1)), kF1},
      {true, static_cast<uint32_t>(KEY_F(2)), kF2},
      {true, static_cast<uint32_t>(KEY_F(3)), Key{0, 61}},
      {true, static_cast<uint32_t>(KEY_F(10)), Key{0, 68}},
      {true, static_cast<uint32_t>(KEY_F(11)), Key{0, 133}},
      {true, static_cast<uint32_t>(KEY_F(12)), Key{0, 134}},
      // Shift-F1 to shift-F10, which terminals send as F13 to F22.
      {true, static_cast<uint32_t>(KEY_F(13)), Key{0, 84}},
      {true, static_cast<uint32_t>(KEY_F(14)), Key{0, 85}},
      {true, static_cast<uint32_t>(KEY_F(22)), Key{0, 93}},
      {true, static_cast<uint32_t>(KEY_F(23)), std::nullopt},
      {true, KEY_B2, Key{0, 76}},
      {true, KEY_BTAB, Key{0, 15}},
      {true, KEY_HOME, Key{0, 71}},
      {true, KEY_UP, Key{0, 72}},
      {true, KEY_PPAGE, Key{0, 73}},
      {true, KEY_LEFT, Key{0, 75}},
      {true, KEY_RIGHT, Key{0, 77}},
      {true, KEY_END, Key{0, 79}},
      {true, KEY_DOWN, Key{0, 80}},
      {true, KEY_NPAGE, Key{0, 81}},
      {true, KEY_IC, Key{0, 82}},
      {true, KEY_DC, Key{0, 83}},
      {true, KEY_BACKSPACE, Key{8, 0}},
      {true, KEY_ENTER, Key{13, 0}},
      {true, KEY_RESIZE, std::nullopt},
      {true, KEY_MOUSE, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TranslateCursesKey(c.function_key, c.value), c.key)
        << (c.function_key ? "key code " : "character ") << c.value;
  }
}

}  // namespace
}  // namespace tornelle
