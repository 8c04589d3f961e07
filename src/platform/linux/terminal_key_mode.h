// The terminal the operator types on, set to hand over every key as it is
// pressed: no line editing, no echo (the door echoes what it takes), no
// signals or flow control from keys, Enter as CR. This is what curses does
// for the full screen; a terminal shown plain text gets it from here. The
// settings it had are put back when the mode ends, for a child process
// while it runs (Suspend), and at exit() should the mode still be on.
#ifndef TORNELLE_PLATFORM_LINUX_TERMINAL_KEY_MODE_H_
#define TORNELLE_PLATFORM_LINUX_TERMINAL_KEY_MODE_H_

#include <termios.h>

#include <memory>

namespace tornelle {

class TerminalKeyMode {
 public:
  /// Sets the terminal on `fd` to key-at-a-time mode. Returns null when
  /// `fd` is no terminal or its settings cannot be read or changed.
  static std::unique_ptr<TerminalKeyMode> Enter(int fd);
  /// Puts back the settings the terminal had (a terminal that has gone
  /// away is left alone).
  ~TerminalKeyMode();
  TerminalKeyMode(const TerminalKeyMode&) = delete;
  TerminalKeyMode& operator=(const TerminalKeyMode&) = delete;

  /// The settings the terminal had, for a child process.
  void Suspend();
  /// Key-at-a-time mode again.
  void Resume();

 private:
  TerminalKeyMode(int fd, const termios& saved, const termios& keys);

  int fd_;
  termios saved_;
  termios keys_;
  bool suspended_ = false;
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_LINUX_TERMINAL_KEY_MODE_H_
