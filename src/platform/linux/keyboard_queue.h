// What the two keyboards of a terminal share: the keys that arrived wait in
// a queue until the door takes them (all of them, as typed, unlike a pipe's
// keys), and a terminal that hangs up ends the keyboard for good and is
// never watched again. Each keyboard says how keys arrive.
#ifndef TORNELLE_PLATFORM_LINUX_KEYBOARD_QUEUE_H_
#define TORNELLE_PLATFORM_LINUX_KEYBOARD_QUEUE_H_

#include <deque>
#include <optional>

#include "platform/keyboard.h"
#include "platform/pollable.h"

namespace tornelle {

class QueuedKeyboard : public Keyboard, public Pollable {
 public:
  /// The next key, left waiting, or nothing.
  std::optional<Key> Peek() override;
  /// Takes the next key; a zero key when there is none.
  Key Read() override;
  /// True once the terminal has hung up and every key was taken.
  bool Ended() override { return hung_up_ && keys_.empty(); }
  /// True once the terminal has hung up.
  bool HungUp() override { return hung_up_; }

  /// The terminal on `fd`, until it hangs up.
  int PollFd() const override { return hung_up_ ? -1 : fd_; }
  short PollEvents() const override;
  /// Takes what arrived; a hang-up that poll() reported ends the keyboard
  /// once the keys typed before it are in the queue.
  void OnPolled(short revents) override;

 protected:
  explicit QueuedKeyboard(int fd) : fd_(fd) {}
  /// Moves every key the terminal holds now into the queue (`Arrived`),
  /// without blocking; calls `HangUp` when it finds the terminal gone.
  virtual void TakeArrivedKeys() = 0;
  void Arrived(Key key) { keys_.push_back(key); }
  void HangUp() { hung_up_ = true; }
  int fd() const { return fd_; }
  bool hung_up() const { return hung_up_; }

 private:
  int fd_;
  std::deque<Key> keys_;
  bool hung_up_ = false;
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_LINUX_KEYBOARD_QUEUE_H_
