// Messages that quote text from outside the door: what the caller typed, the
// user's own fields of the drop file (name, location, numbers), the modem's
// replies. The door knows which parts of a message are its own or the
// sysop's and which it quotes, so it marks them where it composes the
// message: `"You entered " + Quoted{number}`. Every byte reaches the caller
// and the screen model as it is; the local stream shows the control codes of
// quoted parts as glyphs, so that nothing from outside acts on the
// operator's terminal or on a captured stream.
#ifndef TORNELLE_TERMINAL_QUOTED_TEXT_H_
#define TORNELLE_TERMINAL_QUOTED_TEXT_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tornelle {

/// Marks bytes from outside the door where a message quotes them. It does
/// not own them: use it in the expression that composes the message.
struct Quoted {
  std::string_view bytes;
};

/// One run of a QuotingText: its bytes and whether they are quoted.
struct TextPiece {
  std::string_view bytes;
  bool quoted = false;
};

/// A message of the door's own bytes and quoted ones, in their order.
class QuotingText {
 public:
  QuotingText() = default;
  /// The door's own text.
  explicit QuotingText(std::string_view own) : bytes_(own) {}
  /// A message that is all quote (implicit: a quote alone is a message).
  QuotingText(Quoted quoted) { *this += quoted; }

  QuotingText& operator+=(std::string_view own);
  QuotingText& operator+=(Quoted quoted);

  /// Every byte of the message, as the caller and the screen get them.
  const std::string& bytes() const { return bytes_; }
  /// The message in runs of own and quoted bytes, in order; no run is empty.
  std::vector<TextPiece> Pieces() const;

 private:
  std::string bytes_;
  std::vector<std::pair<size_t, size_t>> quoted_;  // start and end in bytes_
};

QuotingText operator+(std::string_view own, Quoted quoted);
QuotingText operator+(QuotingText text, std::string_view own);
QuotingText operator+(QuotingText text, Quoted quoted);

/// A quote whose line ends (CR and LF) are the door's own, so that a reply
/// the modem sends in lines is shown in lines; every other byte is quoted.
QuotingText QuotedLines(std::string_view bytes);

}  // namespace tornelle

#endif  // TORNELLE_TERMINAL_QUOTED_TEXT_H_
