// Code page 437, the IBM PC character set the door's texts are written in,
// and its way to Unicode. The local terminal and stdout speak UTF-8: screen
// cells show every byte as its PC glyph (the control codes' too), a stream
// keeps control codes as they are except in text from outside the door,
// which shows them as glyphs, and typed characters come back to their byte
// where the code page has them.
#ifndef TORNELLE_PLATFORM_MODEL_CP437_H_
#define TORNELLE_PLATFORM_MODEL_CP437_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tornelle {

/// The character a byte shows as in a screen cell (1 is U+263A, 0 a blank).
char32_t Cp437Glyph(uint8_t byte);
/// Appends the UTF-8 encoding of `ch` to `out`.
void AppendUtf8(char32_t ch, std::string& out);
/// A byte stream as UTF-8: bytes 0-31 and 127 pass unchanged, the rest
/// become their characters.
std::string Cp437StreamToUtf8(std::string_view bytes);
/// Bytes as UTF-8 the way screen cells show them: every byte its glyph,
/// control codes included (ESC is U+2190, 0 a blank), so that nothing of
/// them acts on a terminal.
std::string Cp437GlyphsToUtf8(std::string_view bytes);
/// True when the stream is its own UTF-8 (no byte above 127), so it can be
/// written as it is.
bool Cp437StreamIsAscii(std::string_view bytes);
/// The byte for a Unicode character; ASCII maps to itself, and a character
/// the code page lacks gives nothing.
std::optional<uint8_t> UnicodeToCp437(char32_t ch);
/// A UTF-8 text in the code page's bytes; nothing when it is no valid
/// UTF-8 or holds a character the code page lacks.
std::optional<std::string> Utf8ToCp437(std::string_view text);

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_MODEL_CP437_H_
