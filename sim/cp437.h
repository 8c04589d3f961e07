// Code page 437, the PC's character set, shown on a UTF-8 terminal: what the
// interactive caller sees of the door's text (box drawing, accents).
#ifndef TORNELLE_SIM_CP437_H_
#define TORNELLE_SIM_CP437_H_

#include <string>
#include <string_view>

namespace tornelle::sim {

/// The bytes as UTF-8: 0x80-0xFF become their code page 437 characters;
/// ASCII, control codes included, stays as it is.
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace tornelle::sim

#endif  // TORNELLE_SIM_CP437_H_
