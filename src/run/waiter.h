// The waiter: the one place the door blocks. Every loop that waits for the
// caller, the operator or the line makes its passes here. A pass draws the
// local screen, blocks until input may be waiting or a deadline comes, and
// then does what the door does between two steps: a stop asked for from
// outside ends the run, as does in a local run a console that has hung up,
// and the operator's pending hot key is served. So a pass may run the chat
// or the shell (console/hot_keys.h) before it returns; the loop around it
// then looks again at what it waits for.
// Timed pauses (support/timing.h) sleep on the clock and serve nothing.
#ifndef TORNELLE_RUN_WAITER_H_
#define TORNELLE_RUN_WAITER_H_

#include <functional>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/model/screen.h"
#include "platform/system.h"

namespace tornelle {

class Waiter {
 public:
  /// Draws `screen` on `display` before each block.
  Waiter(Clock& clock, Display& display, System& system, const Screen& screen)
      : clock_(clock), display_(display), system_(system), screen_(screen) {}
  Waiter(const Waiter&) = delete;
  Waiter& operator=(const Waiter&) = delete;

  /// One pass of a waiting loop: draws the screen, blocks until input may
  /// be waiting or `deadline` (at most a second while the carrier look is
  /// due), then does what BetweenSteps does.
  void WaitPass(MonoTime deadline);
  /// Between two steps of the run: ends the run when a stop was requested
  /// from outside or the caller at the console has gone, else serves a
  /// pending hot key.
  void BetweenSteps();

  /// From now on BetweenSteps calls `serve`, which runs the handler of the
  /// operator's pending hot key, if any. It is never called again while it
  /// runs: a handler's own waits serve no hot key.
  void ArmHotKeys(std::function<void()> serve) { serve_hot_keys_ = std::move(serve); }
  /// `due` says, at each pass, whether a line whose carrier changes wake no
  /// wait (a serial device's DCD) needs looking at again within a second.
  void SetCarrierLook(std::function<bool()> due) { carrier_look_due_ = std::move(due); }
  /// In a local run the caller is the operator at `console`: once it hangs
  /// up, BetweenSteps ends the run as a lost carrier, as a hang-up signal
  /// does. Null (a remote run) leaves the console out of it.
  void SetCallerAtConsole(Keyboard* console) { caller_console_ = console; }

 private:
  void ServeHotKeys();

  Clock& clock_;
  Display& display_;
  System& system_;
  const Screen& screen_;
  std::function<void()> serve_hot_keys_;
  bool serving_ = false;
  std::function<bool()> carrier_look_due_;
  Keyboard* caller_console_ = nullptr;
};

}  // namespace tornelle

#endif  // TORNELLE_RUN_WAITER_H_
