// An input source that the real clock's WaitForActivity watches with poll():
// a serial device, a network serial port, the terminal's keyboard.
#ifndef TORNELLE_PLATFORM_POLLABLE_H_
#define TORNELLE_PLATFORM_POLLABLE_H_

namespace tornelle {

class Pollable {
 public:
  virtual ~Pollable() = default;
  /// The descriptor to watch, or -1 to watch nothing now.
  virtual int PollFd() const = 0;
  /// The poll() events wanted now (POLLIN, and POLLOUT while output waits).
  virtual short PollEvents() const = 0;
  /// Called after every wait with what poll() reported (0 on a time-out), so
  /// the source can move bytes between its buffers and the device.
  virtual void OnPolled(short revents) = 0;
  /// Called before the clock blocks (a wait or a sleep): a driver writes out
  /// what it still holds, so nothing sits in its buffer while the door waits.
  virtual void BeforeBlocking() {}
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_POLLABLE_H_
