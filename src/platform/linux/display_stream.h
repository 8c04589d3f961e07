// The display when stdout is not a terminal: nothing is drawn, and every
// character the door shows locally goes to stdout as a byte stream,
// converted from code page 437 to UTF-8 with control codes as they are.
// Pieces are gathered and written when the door is about to wait (at every
// Present), so a reader at the other end of a pipe sees the output while
// the door waits, and a burst of output costs few writes.
#ifndef TORNELLE_PLATFORM_LINUX_DISPLAY_STREAM_H_
#define TORNELLE_PLATFORM_LINUX_DISPLAY_STREAM_H_

#include <string>

#include "platform/display.h"

namespace tornelle {

class StreamDisplay : public Display {
 public:
  /// Writes to descriptor `fd` (stdout unless a test says otherwise).
  explicit StreamDisplay(int fd = 1) : fd_(fd) {}
  /// Writes what is still gathered.
  ~StreamDisplay() override { Flush(); }
  StreamDisplay(const StreamDisplay&) = delete;
  StreamDisplay& operator=(const StreamDisplay&) = delete;

  bool IsTerminal() const override { return false; }
  /// Gathers the bytes as UTF-8 (written at the next Present, or once a
  /// good deal has gathered).
  void Stream(std::string_view bytes) override;
  /// Nothing to draw: writes what was gathered. A failed write is ignored
  /// (local output cannot fail).
  void Present(const Screen&) override { Flush(); }
  void PresentNow(const Screen&) override { Flush(); }
  /// Nothing to hand over; what was gathered goes out before the child runs.
  void Suspend() override { Flush(); }
  void Resume() override {}

 private:
  void Flush();

  int fd_;
  std::string pending_;
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_LINUX_DISPLAY_STREAM_H_
