// The local keyboard when stdin is not a terminal: the bytes of stdin in
// the PC's own key codes. Every byte is a key, and a 0 byte followed by a
// scan code is an extended key (0 59 is F1, 0 60 is F2).
//
// A pipe holds keys typed far ahead, so they are let out one at a time:
// the next key shows in Peek only after the previous one was taken and the
// door has been once more through a waiting pass (the clock's OnPolled).
// Keys are read from the descriptor only when they are let out, so what is
// still in the pipe is what wakes the next wait.
#ifndef TORNELLE_PLATFORM_LINUX_KEYBOARD_STREAM_H_
#define TORNELLE_PLATFORM_LINUX_KEYBOARD_STREAM_H_

#include <optional>

#include "platform/keyboard.h"
#include "platform/pollable.h"

namespace tornelle {

class StreamKeyboard : public Keyboard, public Pollable {
 public:
  /// Reads keys from descriptor `fd` (stdin unless a test says otherwise).
  explicit StreamKeyboard(int fd = 0) : fd_(fd) {}

  /// The key let out and not yet taken, if any.
  std::optional<Key> Peek() override;
  /// Takes the key let out; a zero key when there is none.
  Key Read() override;
  /// True once the stream has ended and every key was taken.
  bool Ended() override;

  /// The descriptor while a key may still come and none waits to be taken.
  int PollFd() const override;
  short PollEvents() const override;
  /// A waiting pass: the next key may be let out.
  void OnPolled(short revents) override;

 private:
  void TryRelease();
  bool ReadByte(unsigned char* byte);

  int fd_;
  std::optional<Key> released_;
  bool may_release_ = true;
  bool have_zero_ = false;  // an extended key's 0 waits for its scan code
  bool ended_ = false;
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_LINUX_KEYBOARD_STREAM_H_
