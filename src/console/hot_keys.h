// The operator's hot keys: F1 opens the chat with the caller (on the second
// display page; in local mode only a short remark), F2 the command
// interpreter (with the terminal handed over). The driver arms them in the
// waiter (run/waiter.h), which serves them between steps and once per pass
// of every waiting loop, never inside a timed pause, and not while a
// handler already runs. Either handler suspends the password masking while
// it runs and puts the door's screen back when it ends.
#ifndef TORNELLE_CONSOLE_HOT_KEYS_H_
#define TORNELLE_CONSOLE_HOT_KEYS_H_

#include <string>

#include "console/status_screen.h"
#include "platform/platform.h"
#include "port/line.h"
#include "run/door_config.h"
#include "run/waiter.h"
#include "terminal/dialogue.h"
#include "terminal/local_screen.h"

namespace tornelle {

class HotKeys {
 public:
  /// The handlers talk through `dialogue` and `line`, wait through
  /// `waiter`, and use the second page of `screen`, which `status` puts
  /// back; `platform` gives the keyboard, the display, the system and the
  /// clock.
  HotKeys(Platform& platform, Line& line, Dialogue& dialogue, Waiter& waiter, LocalScreen& screen,
          StatusScreen& status, const DoorConfig& config)
      : platform_(platform),
        line_(line),
        dialogue_(dialogue),
        waiter_(waiter),
        screen_(screen),
        status_(status),
        config_(config) {}
  HotKeys(const HotKeys&) = delete;
  HotKeys& operator=(const HotKeys&) = delete;

  /// Runs the handler of a pending F1 or F2.
  void Serve();
  /// F1: chats until either side types ESC; in local mode only a short
  /// remark.
  void OperatorChat();
  /// F2: runs the command interpreter until the operator leaves it. One that
  /// cannot be started shows why and returns.
  void DosShell();
  /// Finds the command interpreter F2 runs: COMSPEC (blanks and "="
  /// removed), else SHELL, else /bin/sh.
  void FindCommandInterpreter();
  const std::string& ShellCommand() const { return shell_command_; }

 private:
  class Frame;
  void PauseForKey();
  uint8_t NextChatKey();
  void WriteOnPage(std::string_view text);
  void PrintOnConsole(std::string_view text);

  Platform& platform_;
  Line& line_;
  Dialogue& dialogue_;
  Waiter& waiter_;
  LocalScreen& screen_;
  StatusScreen& status_;
  const DoorConfig& config_;
  std::string shell_command_;
};

}  // namespace tornelle

#endif  // TORNELLE_CONSOLE_HOT_KEYS_H_
