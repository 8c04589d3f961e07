// Terminal output: every message reaches the operator through ShowLocal and
// the operator and the caller together through SendBoth.
#ifndef TORNELLE_TERMINAL_OUTPUT_H_
#define TORNELLE_TERMINAL_OUTPUT_H_

#include <string_view>

#include "session/run.h"
#include "terminal/quoted_text.h"

namespace tornelle {

/// Shows the text on the local screen only, masked while MaskEcho is -1.
void ShowLocal(Run& run, std::string_view text);
/// Shows the text locally (never masked) and hands every character to the
/// port, waiting while its buffer is full.
void SendBoth(Run& run, std::string_view text);
/// SendBoth of each line of `lines` (each ended by CR LF) in turn, in effect:
/// the caller gets them all first, in large writes; the local screen ends as
/// those calls would leave it, without drawing the lines that would scroll
/// out of sight, and the local stream gets every byte.
void SendBothLines(Run& run, std::string_view lines);
/// SendBoth, then waits until the text has left the port.
void SendBothAndDrain(Run& run, std::string_view text);

/// The same three for a message that quotes text from outside the door:
/// the screen and the port get its bytes as they are, the local stream the
/// control codes of its quotes as glyphs.
void ShowLocal(Run& run, const QuotingText& text);
void SendBoth(Run& run, const QuotingText& text);
void SendBothAndDrain(Run& run, const QuotingText& text);
/// Shows a typed key locally: Enter and Backspace as the door acts on them
/// (a new line, a step back), any other key quoted.
void EchoKey(Run& run, std::string_view key);

}  // namespace tornelle

#endif  // TORNELLE_TERMINAL_OUTPUT_H_
