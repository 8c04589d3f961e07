// Terminal output: every message reaches the operator through ShowLocal and
// the operator and the caller together through SendBoth.
#ifndef TORNELLE_TERMINAL_OUTPUT_H_
#define TORNELLE_TERMINAL_OUTPUT_H_

#include <string_view>

#include "run/run.h"

namespace tornelle {

/// Shows the text on the local screen only, masked while MaskEcho is -1.
void ShowLocal(Run& run, std::string_view text);
/// Shows the text locally (never masked) and hands every character to the
/// port, waiting while its buffer is full.
void SendBoth(Run& run, std::string_view text);
/// SendBoth, then waits until the text has left the port.
void SendBothAndDrain(Run& run, std::string_view text);

}  // namespace tornelle

#endif  // TORNELLE_TERMINAL_OUTPUT_H_
