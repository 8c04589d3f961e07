// The signals that end a run, taken the way an event loop takes them: the
// handler only writes the signal's number into a pipe, the real clock's
// waits poll that pipe among their other sources, and the door takes the
// request at its next wait or step. Nothing else runs inside the handler.
//
// SIGHUP is the line gone; SIGTERM, SIGINT and SIGQUIT are orders to stop.
// Each is handed out once, however often it comes. A signal the board chose
// to ignore stays ignored. SIGPIPE and SIGXFSZ are ignored, so that a write
// to a reader that has gone, or past the file-size limit, fails like any
// other write instead of killing the door. Only one exists at a time.
#ifndef TORNELLE_PLATFORM_LINUX_SIGNAL_PIPE_H_
#define TORNELLE_PLATFORM_LINUX_SIGNAL_PIPE_H_

#include <signal.h>

#include <deque>
#include <optional>

#include "platform/linux/clock_posix.h"
#include "platform/pollable.h"
#include "platform/system.h"

namespace tornelle {

class SignalPipe : public Pollable {
 public:
  /// Installs the handlers; `clock` (may be null) polls the pipe. Without a
  /// pipe (no descriptors left) the signals keep their old handling.
  explicit SignalPipe(RealClock* clock);
  /// Puts the previous handling of every signal back.
  ~SignalPipe() override;
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;

  /// The oldest signal not handed out yet, as a stop request, or nothing.
  std::optional<StopRequest> Take();

  /// The pipe's reading end, readable once a signal came.
  int PollFd() const override { return read_fd_; }
  short PollEvents() const override;
  /// Moves what the handler wrote into the queue of arrived signals.
  void OnPolled(short revents) override;

  /// The request a signal stands for: SIGHUP the line gone, any other an
  /// order to stop, named after the signal.
  static StopRequest RequestFor(int signal_number);

 private:
  // The four that end a run and the two ignored.
  static constexpr int kHandledCount = 6;
  struct Handled {
    int number;
    bool installed;
    struct sigaction previous;
  };

  void Install(int number, void (*handler)(int), Handled* slot);
  void Drain();

  int read_fd_ = -1;
  int write_fd_ = -1;
  std::deque<int> arrived_;
  sigset_t handed_out_;
  Handled handled_[kHandledCount] = {};
  std::optional<PollRegistration> registration_;
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_LINUX_SIGNAL_PIPE_H_
