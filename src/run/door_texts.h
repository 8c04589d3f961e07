// The texts every part of the door shares: its version, as the caller, the
// screen, the log and the bad-number list see it, and the line end it sends.
#ifndef TORNELLE_RUN_DOOR_TEXTS_H_
#define TORNELLE_RUN_DOOR_TEXTS_H_

#include <string_view>

namespace tornelle {

/// The version (TORNELLE_VERSION, "1.15") and "R ": six characters, the
/// last a blank.
inline constexpr std::string_view kVersionText = TORNELLE_VERSION "R ";
inline constexpr std::string_view kCrLf = "\r\n";

}  // namespace tornelle

#endif  // TORNELLE_RUN_DOOR_TEXTS_H_
