// The display when stdout is not a terminal: nothing is drawn, and every
// character the door shows locally goes to stdout as a byte stream,
// converted from code page 437 to UTF-8 with control codes as they are.
// Each piece is written at once, so a reader at the other end of a pipe
// sees the output as it happens.
#ifndef TORNELLE_PLATFORM_DISPLAY_STREAM_H_
#define TORNELLE_PLATFORM_DISPLAY_STREAM_H_

#include "platform/display.h"

namespace tornelle {

class StreamDisplay : public Display {
 public:
  /// Writes to descriptor `fd` (stdout unless a test says otherwise).
  explicit StreamDisplay(int fd = 1) : fd_(fd) {}

  bool IsTerminal() const override { return false; }
  /// Writes the bytes as UTF-8; a failed write is ignored (local output
  /// cannot fail).
  void Stream(std::string_view bytes) override;
  /// Nothing to draw.
  void Present(const Screen&) override {}
  void PresentNow(const Screen&) override {}
  /// Nothing to hand over.
  void Suspend() override {}
  void Resume() override {}

 private:
  int fd_;
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_DISPLAY_STREAM_H_
