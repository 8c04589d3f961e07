// The local keyboard on a terminal that curses does not drive (TERM unset,
// unknown, or one that cannot place the cursor): the terminal is set to
// hand over every key at once without echo, as on the full screen, and what
// it sends is decoded into the PC's key codes (platform/model/
// terminal_keys.h). Every key that arrived is there to take, as on the full
// screen. A terminal that hangs up (its window closed, the line dropped)
// ends the keyboard for good and is never watched again.
#ifndef TORNELLE_PLATFORM_LINUX_KEYBOARD_TTY_H_
#define TORNELLE_PLATFORM_LINUX_KEYBOARD_TTY_H_

#include <deque>
#include <memory>
#include <optional>

#include "platform/keyboard.h"
#include "platform/linux/terminal_key_mode.h"
#include "platform/model/terminal_keys.h"
#include "platform/pollable.h"

namespace tornelle {

class TtyKeyboard : public Keyboard, public Pollable {
 public:
  /// Reads keys from the terminal on `fd` (stdin unless a test says
  /// otherwise), set to key-at-a-time mode for as long as this keyboard
  /// lives; null when `fd` is no terminal.
  static std::unique_ptr<TtyKeyboard> Open(int fd = 0);

  /// The next key, left waiting, or nothing.
  std::optional<Key> Peek() override;
  /// Takes the next key; a zero key when there is none.
  Key Read() override;
  /// True once the terminal has hung up and every key was taken.
  bool Ended() override { return hung_up_ && keys_.empty(); }
  /// True once the terminal has hung up.
  bool HungUp() override { return hung_up_; }

  /// The terminal's settings back for a child process, and again ours.
  void Suspend() { mode_->Suspend(); }
  void Resume() { mode_->Resume(); }

  /// The terminal, until it hangs up.
  int PollFd() const override { return hung_up_ ? -1 : fd_; }
  short PollEvents() const override;
  /// Takes what arrived into the key queue.
  void OnPolled(short revents) override;

 private:
  TtyKeyboard(int fd, std::unique_ptr<TerminalKeyMode> mode) : fd_(fd), mode_(std::move(mode)) {}
  void TakeArrivedKeys();

  int fd_;
  std::unique_ptr<TerminalKeyMode> mode_;
  TerminalKeyDecoder decoder_;
  std::deque<Key> keys_;
  bool hung_up_ = false;
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_LINUX_KEYBOARD_TTY_H_
