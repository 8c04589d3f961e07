/*
 * Runs one table of cases through TerminalKeyDecoder, each with a fresh decoder that gets the
 * case's pieces one Decode call at a time. What a cut character or sequence left behind has to
 * survive inside the decoder from one call to the next. The keys of all calls are joined into one
 * list and compared in order, so a case says what comes out, not which piece gave it.
 */
#include "platform/model/terminal_keys.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tornelle {
namespace {

using ::testing::ElementsAreArray;

constexpr Key kEnter{13, 0};
constexpr Key kBackspace{8, 0};
constexpr Key kEscape{27, 0};

// Where char is signed, '\x82' is -126; the cast makes it 130, the code page's é.
Key Char(char c) { return Key{static_cast<uint8_t>(c), 0}; }
Key Extended(int scan) { return Key{0, static_cast<uint8_t>(scan)}; }

struct DecodeCase {
  std::string name;
  std::vector<std::string> pieces;  // as the terminal's writes arrive
  std::vector<Key> keys;
};

class TerminalKeyDecoderTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(TerminalKeyDecoderTest, GivesThePcKeys) {
  TerminalKeyDecoder decoder;
  std::vector<Key> keys;
  for (const std::string& piece : GetParam().pieces) {
    for (Key key : decoder.Decode(piece)) keys.push_back(key);
  }
  EXPECT_THAT(keys, ElementsAreArray(GetParam().keys));
}

// The last argument turns each case's name into the test's suffix, so names must be unique and
// hold only letters, digits and underscores. In the expected keys, UTF-8 C3 A9 is é, 0x82 in code
// page 437, whether it comes whole or split.
INSTANTIATE_TEST_SUITE_P(
    Keys, TerminalKeyDecoderTest,
    ::testing::Values(
        DecodeCase{"EnterAsCrOrLf", {"a\r", "b\n"}, {Char('a'), kEnter, Char('b'), kEnter}},
        DecodeCase{"BackspaceAsDelOrBs", {"x\x7f\b"}, {Char('x'), kBackspace, kBackspace}},
        DecodeCase{"ControlKeysForF1AndF2", {"\x14\x04\x03"}, {kF1, kF2, Char('\x03')}},
        DecodeCase{"Utf8InTheCodePage",
                   {"Caf\xc3\xa9 \xe2\x94\x80"},
                   {Char('C'), Char('a'), Char('f'), Char('\x82'), Char(' '), Char('\xc4')}},
        DecodeCase{"Utf8CutBetweenPieces", {"\xc3", "\xa9"}, {Char('\x82')}},
        DecodeCase{"CharacterTheCodePageLacks", {"\xe2\x82\xacz"}, {Char('z')}},
        DecodeCase{"FunctionKeysOfXtermVt100AndTheLinuxConsole",
                   {"\x1bOP", "\x1bOQ", "\x1b[11~", "\x1b[12~", "\x1b[[A", "\x1b[[B", "\x1b[1;2P",
                    "\x1b[21~", "\x1b[24~"},
                   {kF1, kF2, kF1, kF2, kF1, kF2, kF1, Extended(68), Extended(134)}},
        DecodeCase{"CursorKeysWithAndWithoutModifiers",
                   {"\x1b[A\x1b[1;5D\x1bOC\x1b[3~\x1b[H"},
                   {Extended(72), Extended(75), Extended(77), Extended(83), Extended(71)}},
        DecodeCase{"ASequenceCutBetweenPieces", {"\x1b[1", "2~x"}, {kF2, Char('x')}},
        DecodeCase{"EscapeAloneAndWithAKey", {"\x1b", "\x1bq"}, {kEscape, kEscape, Char('q')}},
        DecodeCase{"SequencesOfNoPcKeyGiveNothing", {"\x1b[200~a\x1b[99~"}, {Char('a')}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tornelle
