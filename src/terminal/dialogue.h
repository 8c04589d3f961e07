// The dialogue: what the caller and the operator read and type. Every
// message reaches the operator through ShowLocal, and the operator and the
// caller together through SendBoth; ReadLine is the one routine that reads
// an answer from the caller or the operator, with echo, masking, backspace,
// the 16-character limit and the inactivity time-out; ShowFile shows a text
// file the operator prepared. It works over the line, the local screen and
// the waiter, whose passes serve the operator's hot keys meanwhile.
#ifndef TORNELLE_TERMINAL_DIALOGUE_H_
#define TORNELLE_TERMINAL_DIALOGUE_H_

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "port/line.h"
#include "run/door_config.h"
#include "run/ending.h"
#include "run/waiter.h"
#include "terminal/local_screen.h"
#include "terminal/quoted_text.h"

namespace tornelle {

/// How a line input echoes what is typed: as it is, or, for a password, a
/// "*" for everything but a backspace.
enum class Echo { kPlain, kMasked };

class Dialogue {
 public:
  /// The operator's side is `platform`'s display and keyboard and the
  /// `screen`; the caller's is `line`. `config` gives the display mode, the
  /// time limit and the port.
  Dialogue(Platform& platform, Line& line, LocalScreen& screen, Waiter& waiter,
           const DoorConfig& config)
      : platform_(platform), line_(line), screen_(screen), waiter_(waiter), config_(config) {}
  Dialogue(const Dialogue&) = delete;
  Dialogue& operator=(const Dialogue&) = delete;

  /// Shows the text on the local screen only, masked while a password is
  /// asked (Ask with Echo::kMasked).
  void ShowLocal(std::string_view text);
  /// Shows the text locally (never masked) and hands every character to the
  /// port, waiting while its buffer is full.
  void SendBoth(std::string_view text);
  /// SendBoth of each line of `lines` (each ended by CR LF) in turn, in
  /// effect: the caller gets them all first, in large writes; the local
  /// screen ends as those calls would leave it, without drawing the lines
  /// that would scroll out of sight, and the local stream gets every byte.
  /// Lines that are a file's bytes at `from` may go to the port from the
  /// file.
  void SendBothLines(std::string_view lines, FilePlace from = {});
  /// SendBoth, then waits until the text has left the port.
  void SendBothAndDrain(std::string_view text);

  /// The same three for a message that quotes text from outside the door:
  /// the screen and the port get its bytes as they are, the local stream the
  /// control codes of its quotes as glyphs.
  void ShowLocal(const QuotingText& text);
  void SendBoth(const QuotingText& text);
  void SendBothAndDrain(const QuotingText& text);
  /// Shows a typed key locally: Enter and Backspace as the door acts on them
  /// (a new line, a step back), any other key quoted.
  void EchoKey(std::string_view key);

  /// Reads one line, upper-cased, ending with the CR that closed it (or with
  /// its 16th character), echoed as `echo` says. Ends the run on inactivity
  /// or a lost carrier.
  std::string ReadLine(Echo echo = Echo::kPlain);
  /// Sends `question` to both, drains, and reads the answer as ReadLine
  /// does. With Echo::kMasked the local screen masks from the question on;
  /// when the run ends before the answer, its notices are masked too, as
  /// everything else the operator's screen showed meanwhile.
  std::string Ask(std::string_view question, Echo echo);
  /// True while ShowLocal masks.
  bool LocalMasked() const { return masked_; }
  /// A line input in progress starts its time limit again (after a hot-key
  /// handler took the time).
  void RestartTimeLimit();
  /// True while a line input runs.
  bool ReadingLine() const { return line_input_start_ != nullptr; }

  /// Sends every line of the file `name` (CR LF or LF ends) with CR LF,
  /// then drains. A file that cannot be opened or read ends the run as
  /// `missing`.
  void ShowFile(const std::string& name, Ending missing = Ending::kFileMissing);

  /// While it lives, ShowLocal does not mask (a hot-key handler runs); the
  /// masking is put back afterwards.
  class Unmasked {
   public:
    explicit Unmasked(Dialogue& dialogue) : dialogue_(dialogue), was_masked_(dialogue.masked_) {
      dialogue_.masked_ = false;
    }
    ~Unmasked() { dialogue_.masked_ = was_masked_; }
    Unmasked(const Unmasked&) = delete;
    Unmasked& operator=(const Unmasked&) = delete;

   private:
    Dialogue& dialogue_;
    bool was_masked_;
  };

 private:
  class LineInputStart;
  std::string ReadKeys(Echo echo);
  std::string NextLocalKey(bool on_the_line);
  std::string NextRemoteKey(const MonoTime& start, MonoTime limit);
  std::string LocalConsoleKey();
  std::string OperatorKey();
  std::string LineKey();
  void EchoToCaller(const std::string& key, Echo echo);
  void SendLines(std::string_view lines, std::string* built, FilePlace from);
  void ShowOnScreen(std::string_view text, bool erasing_backspace);
  void ShowSentText(std::string_view text);
  void StepUpForText();
  size_t StartOfVisibleLines(std::string_view lines) const;
  void StreamOut(std::string_view stream);
  void StreamOut(const QuotingText& text);

  Platform& platform_;
  Line& line_;
  LocalScreen& screen_;
  Waiter& waiter_;
  const DoorConfig& config_;
  bool masked_ = false;
  // The start of the line input in progress, if any.
  MonoTime* line_input_start_ = nullptr;
};

}  // namespace tornelle

#endif  // TORNELLE_TERMINAL_DIALOGUE_H_
