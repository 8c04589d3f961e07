#include "platform/model/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace tornelle {
namespace {

TEST(Cp437Test, GlyphsOfKnownBytes) {
  struct Case {
    uint8_t byte;
    char32_t glyph;
  };
  for (const Case& c : std::vector<Case>{
           {0, U' '},   {1, U'☺'},   {2, U'☻'},   {3, U'♥'},   {13, U'♪'},  {27, U'←'},
           {31, U'▼'},  {'A', U'A'}, {127, U'⌂'}, {128, U'Ç'}, {155, U'¢'}, {158, U'₧'},
           {176, U'░'}, {179, U'│'}, {196, U'─'}, {201, U'╔'}, {218, U'┌'}, {219, U'█'},
           {224, U'α'}, {225, U'ß'}, {249, U'∙'}, {250, U'·'}, {254, U'■'}, {255, U'\u00A0'}}) {
    EXPECT_EQ(Cp437Glyph(c.byte), c.glyph) << int{c.byte};
  }
}

TEST(Cp437Test, EveryByteFromOneUpHasItsOwnGlyph) {
  // Byte 0 is left out because it shows as a blank, just like the space, and its insert would
  // clash with byte 32.
  std::set<char32_t> seen;
  for (int byte = 1; byte < 256; ++byte) {
    EXPECT_TRUE(seen.insert(Cp437Glyph(static_cast<uint8_t>(byte))).second) << byte;
  }
}

TEST(Cp437Test, UnicodeMapsBackToItsByte) {
  for (int byte = 32; byte < 256; ++byte) {
    if (byte == 127) {
      continue;  // a typed house sign is not the delete code
    }
    EXPECT_EQ(UnicodeToCp437(Cp437Glyph(static_cast<uint8_t>(byte))), byte) << byte;
  }
  EXPECT_EQ(UnicodeToCp437(U'\r'), 13);
  EXPECT_EQ(UnicodeToCp437(U'é'), 130);
  EXPECT_EQ(UnicodeToCp437(U'€'), std::nullopt);
  EXPECT_EQ(UnicodeToCp437(U'☺'), std::nullopt);  // a control code is never typed as a glyph
}

TEST(Cp437Test, Utf8TextInTheCodePage) {
  EXPECT_EQ(Utf8ToCp437("J\xC3\xBCrgen \xE2\x96\x91"), "J\x81rgen \xB0");  // ü, ░
  EXPECT_EQ(Utf8ToCp437(""), "");
  for (const char* bad : {"\xE2\x82\xAC",  // the euro sign: not in the code page
                          "\xC3", "\xC3(", "\x81", "\xC0\x80"}) {  // cut, stray, overlong
    EXPECT_FALSE(Utf8ToCp437(bad)) << bad;
  }
}

TEST(Cp437Test, StreamKeepsControlCodesAndEncodesTheRest) {
  EXPECT_EQ(Cp437StreamToUtf8(std::string("a\x01\r\n\x07\x1b\x7f", 7)), "a\x01\r\n\x07\x1b\x7f");
  EXPECT_EQ(Cp437StreamToUtf8("\xC4\xDB\x81"), "─█ü");
  // Built by count, since a plain "\0" literal would convert to an empty string and test nothing.
  EXPECT_EQ(Cp437StreamToUtf8(std::string(1, '\0')), std::string(1, '\0'));
  EXPECT_EQ(Cp437StreamToUtf8(""), "");
}

TEST(Cp437Test, GlyphsLeaveNothingThatActsOnATerminal) {
  EXPECT_EQ(Cp437GlyphsToUtf8("\x1b]0;X\a"), "←]0;X•");
  EXPECT_EQ(Cp437GlyphsToUtf8("\2332J\r\n\b\x7f"), "¢2J♪◙◘⌂");
  EXPECT_EQ(Cp437GlyphsToUtf8(std::string(1, '\0')), " ");
  EXPECT_EQ(Cp437GlyphsToUtf8("plain"), "plain");
  // No control code of any kind: none below 32, no DEL, no C1 as UTF-8.
  for (int byte = 0; byte < 256; ++byte) {
    const std::string out = Cp437GlyphsToUtf8(std::string(1, static_cast<char>(byte)));
    for (size_t i = 0; i < out.size(); ++i) {
      const auto code = static_cast<uint8_t>(out[i]);
      EXPECT_TRUE(code >= 32 && code != 127) << byte;
      if (code == 0xC2 && i + 1 < out.size()) {
        EXPECT_GE(static_cast<uint8_t>(out[i + 1]), 0xA0) << byte;
      }
    }
  }
}

TEST(Cp437Test, AsciiStreamIsItsOwnUtf8) {
  std::string ascii;
  for (int byte = 0; byte < 128; ++byte) {
    ascii += static_cast<char>(byte);
  }
  EXPECT_TRUE(Cp437StreamIsAscii(ascii));
  EXPECT_EQ(Cp437StreamToUtf8(ascii), ascii);
  // One high byte anywhere, in the word-wise part or the tail, needs converting.
  for (size_t at : {0, 7, 8, 63, 127, 128, 130}) {
    // 131 bytes in all, so index 130 is the very last one.
    std::string text = ascii + "xyz";
    text[at] = '\xB0';
    EXPECT_FALSE(Cp437StreamIsAscii(text)) << at;
  }
  EXPECT_TRUE(Cp437StreamIsAscii(""));
}

TEST(Cp437Test, Utf8Encoding) {
  // One character for each UTF-8 length, from one byte to four, gathered in one string to show
  // that AppendUtf8 keeps what is already there.
  std::string out;
  AppendUtf8(U'A', out);
  AppendUtf8(U'é', out);
  AppendUtf8(U'─', out);
  AppendUtf8(U'\U0001F600', out);
  EXPECT_EQ(out, "A\xC3\xA9\xE2\x94\x80\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace tornelle
