// The local keyboard on a terminal that curses does not drive (TERM unset,
// unknown, or one that cannot place the cursor): the terminal is set to
// hand over every key at once without echo, as on the full screen, and what
// it sends is decoded into the PC's key codes (platform/model/
// terminal_keys.h). Every key that arrived is there to take, as on the full
// screen; a terminal that hangs up (its window closed, the line dropped)
// ends the keyboard (platform/linux/keyboard_queue.h).
#ifndef TORNELLE_PLATFORM_LINUX_KEYBOARD_TTY_H_
#define TORNELLE_PLATFORM_LINUX_KEYBOARD_TTY_H_

#include <memory>

#include "platform/linux/keyboard_queue.h"
#include "platform/linux/terminal_key_mode.h"
#include "platform/model/terminal_keys.h"

namespace tornelle {

class TtyKeyboard : public QueuedKeyboard {
 public:
  /// Reads keys from the terminal on `fd` (stdin unless a test says
  /// otherwise), set to key-at-a-time mode for as long as this keyboard
  /// lives; null when `fd` is no terminal.
  static std::unique_ptr<TtyKeyboard> Open(int fd = 0);

  /// The terminal's settings back for a child process, and again ours.
  void Suspend() { mode_->Suspend(); }
  void Resume() { mode_->Resume(); }

 private:
  TtyKeyboard(int fd, std::unique_ptr<TerminalKeyMode> mode)
      : QueuedKeyboard(fd), mode_(std::move(mode)) {}
  void TakeArrivedKeys() override;

  std::unique_ptr<TerminalKeyMode> mode_;
  TerminalKeyDecoder decoder_;
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_LINUX_KEYBOARD_TTY_H_
