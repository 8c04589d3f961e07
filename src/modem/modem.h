// The Hayes modem on the serial line, as the call-back drives it:
//   - the modem dialogue (modem_commands.cc): the reset and initialisation
//     strings sent before the first dial, and the wait after a dial command,
//     which collects the modem's replies, reacts to the words VOICE, NO DIAL
//     TONE and BUSY, and takes a connection from carrier detect alone: from a
//     carrier that rises after the dial command, never from one that was
//     there already. A voice answer with a bad-number list configured locks
//     the number out and ends the run;
//   - the release of the caller's line (line_release.cc): a modem that
//     ignores DTR (set to &D0, or behind a cable or adapter without it) keeps
//     the first call up through the hang-up, and everything the door sends
//     next reaches that caller as data. So after the hang-up carrier must
//     go; when it stays, the door tries once more as modem programs do, the
//     escape sequence with its guard times and then the on-hook command, and
//     a line whose carrier stays after that ends the run;
//   - the dialling loop (dialling_loop.cc): the line released, the modem set
//     to the caller's line setting and initialised, and the number dialled
//     until carrier detect shows a connection or the attempts are used up.
//     In local mode nothing is dialled and the console counts as connected.
#ifndef TORNELLE_MODEM_MODEM_H_
#define TORNELLE_MODEM_MODEM_H_

#include <cstdint>
#include <string>

#include "console/status_screen.h"
#include "phone/screening.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "port/line.h"
#include "run/door_config.h"
#include "run/exit_info.h"
#include "run/waiter.h"
#include "terminal/dialogue.h"

namespace tornelle {

/// Connected flag and attempt counter of the call-back.
struct CallState {
  int16_t Connected = 0;
  int16_t Attempts = 0;
};

/// `value` in decimal with its sign position: a blank before a value that
/// is not negative, "-" before one that is.
std::string SignedDecimal(int value);

class Modem {
 public:
  /// The modem on `line`: what it does is shown through `dialogue`, its
  /// waits pass through `waiter` and its pauses are on `clock`; `config`
  /// gives its commands and time-outs, and the bad-number list of `files`
  /// takes a number a voice answered.
  Modem(Line& line, Dialogue& dialogue, Waiter& waiter, Clock& clock, FileSystem& files,
        const DoorConfig& config)
      : line_(line),
        dialogue_(dialogue),
        waiter_(waiter),
        clock_(clock),
        files_(files),
        config_(config) {}

  /// Sends MODEMRESET (unless it is "NOATZ") and MODEMINIT, whole or one
  /// character at a time, with their pauses.
  void InitModem();
  /// Waits for the outcome of a dial command to the `selected` number:
  /// returns with state.Connected at 1 (carrier rose) or 0 (busy or
  /// time-out). A "NO DIAL TONE" reply takes one back from state.Attempts.
  /// Does not return on a voice answer with a bad-number list (exit code 10).
  void AwaitConnection(const std::string& selected, CallState& state);
  /// Locks the screened number of `selected` out in the bad-number list, as
  /// a line that refuses that line alone ("217-555-1234"), and ends the run
  /// with exit code 10 (whose ending hangs up). A list that cannot be
  /// appended to is reported on the local screen; the log lines and the
  /// exit code stay.
  [[noreturn]] void VoiceLockout(const std::string& selected);
  /// Returns once carrier has gone (at once in local mode). Ends the run as
  /// kLineNotHungUp (exit code 1) when it stays after the escape and the
  /// on-hook command.
  void EnsureLineReleased();
  /// Hangs up, takes the line off hook for WAITTIME seconds, puts it back on
  /// hook and hangs up again.
  void ClearLine();
  /// One dial attempt to `call`'s dial string for `caller`: the "Calling"
  /// line, the dial command, state.Attempts + 1.
  void PlaceCall(const ExitInfoRecord& caller, const Screening& call, CallState& state);
  /// Drops the caller, initialises the modem and dials `call` until
  /// connected or MAXATTEMPTS counted attempts (at most 3 x MAXATTEMPTS dial
  /// commands in all) have failed, and gives the outcome. Ends the run when
  /// the caller's carrier stays (exit code 1) and through the voice lockout
  /// (exit code 10). `status` has its text area cleared between attempts.
  CallState DialCaller(StatusScreen& status, const ExitInfoRecord& caller, const Screening& call);

 private:
  void SendCommand(const std::string& command);
  void PrepareModem(const ExitInfoRecord& caller);
  CallState StartLocal();
  CallState DialUntilConnected(StatusScreen& status, const ExitInfoRecord& caller,
                               const Screening& call);
  bool CarrierGoesWithin(MonoTime limit);
  void EscapeAndHangUp();

  Line& line_;
  Dialogue& dialogue_;
  Waiter& waiter_;
  Clock& clock_;
  FileSystem& files_;
  const DoorConfig& config_;
};

}  // namespace tornelle

#endif  // TORNELLE_MODEM_MODEM_H_
