// A Hayes-style modem with a caller behind it, as pure logic on explicit
// time. The door (the DTE) sends it bytes and changes DTR and the line
// setting; it answers with result codes or passes data to and from the
// caller, and raises or drops carrier. It has no threads, sockets or clock:
// a driver feeds it the time with every call and sleeps until
// NextEventTime(). The same model runs behind the RFC 2217 server in real
// time and inside scenario tests on a virtual clock.
#ifndef TORNELLE_SIM_MODEM_H_
#define TORNELLE_SIM_MODEM_H_

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "sim/caller.h"
#include "sim/event_log.h"
#include "sim/scenario.h"

namespace tornelle::sim {

/// The result codes the modem gives.
enum class ResultCode {
  kOk,
  kConnect,
  kNoCarrier,
  kError,
  kNoDialTone,
  kBusy,
  kNoAnswer,
  kVoice,
};

class Modem {
 public:
  /// Where the modem's output goes: bytes to the door, carrier changes.
  struct Output {
    std::function<void(std::string_view bytes)> to_dte;
    std::function<void(bool carrier)> carrier;
  };

  enum class State {
    kCommand,    // taking AT commands (also with a call held after +++)
    kDialing,    // a dial command waits for its outcome
    kAnswering,  // ATA waits for a carrier that never comes
    kOnline,     // data passes between the door and the caller
  };

  /// `caller` and `log` (which may be null) must outlive the modem.
  Modem(const Scenario& scenario, Caller& caller, EventLog* log);
  Modem(const Modem&) = delete;
  Modem& operator=(const Modem&) = delete;

  /// Sets where output goes; call before Start.
  void SetOutput(Output output) { output_ = std::move(output); }
  /// Puts the modem in its starting state: on line with the caller when
  /// the scenario says the door starts during a call.
  void Start(MonoTime now);
  /// Bytes from the door.
  void OnDteData(std::string_view bytes, MonoTime now);
  /// DTR from the door. Dropping it hangs up (as &D2 does).
  void SetDtr(bool on, MonoTime now);
  /// The door asks for a line speed.
  void SetLine(int bits_per_second, MonoTime now);
  /// Runs everything due by `now`: dial outcomes, the caller's steps.
  void Advance(MonoTime now);
  /// When Advance next has something to do; MonoTime::max() for never.
  MonoTime NextEventTime() const;

  State state() const { return state_; }
  bool carrier() const { return carrier_; }
  bool dtr() const { return dtr_; }
  bool off_hook() const { return off_hook_; }
  bool echo() const { return echo_; }
  bool verbose() const { return verbose_; }
  /// The value of S register `n` (0-255).
  int s_register(int n) const { return registers_[n & 0xff]; }
  /// The dial strings of every dial command, exactly as sent.
  const std::vector<std::string>& dialled() const { return dialled_; }
  /// The last line speed the door asked for (0 before any).
  int line_rate() const { return line_rate_; }

 private:
  void Reset();
  void CommandChar(char c, MonoTime now);
  void ExecuteLine(const std::string& line, MonoTime now);
  bool ExecuteCommands(std::string_view commands, MonoTime now);
  bool SRegisterCommand(std::string_view commands, size_t* i);
  void Dial(std::string_view dial_string, MonoTime now);
  const DialOutcome& NextOutcome(const std::string& dial_string);
  void FinishDial(MonoTime now);
  void GoOnline(int rate, CallKind kind, MonoTime now);
  void HangUp(MonoTime now, bool report);
  void WatchEscape(char c, MonoTime now);
  void CallerTyped(std::string_view bytes, MonoTime now);
  void CallerDropped(MonoTime now);
  void SetCarrier(bool on, MonoTime now);
  void SendResult(ResultCode code, MonoTime now, int rate = 0);
  void SendText(std::string_view text);
  void Log(MonoTime now, std::string_view kind, std::string_view detail = {});

  const Scenario& scenario_;
  Caller& caller_;
  EventLog* log_;
  Output output_;

  State state_ = State::kCommand;
  bool carrier_ = false;
  bool dtr_ = true;
  bool off_hook_ = false;
  int line_rate_ = 0;
  int connect_rate_ = 0;

  // Settings that Z and &F restore.
  bool echo_ = true;
  bool verbose_ = true;
  bool quiet_ = false;
  int dtr_mode_ = 2;  // &D
  std::array<int, 256> registers_{};

  std::string line_;       // the command line being typed
  std::string last_line_;  // for A/
  std::vector<std::string> dialled_;
  std::map<std::string, int> attempts_;  // dial attempts per number rule
  DialOutcome pending_;                  // the outcome of the current dial
  MonoTime due_ = MonoTime::max();       // when it (or an answer) is due
  MonoTime last_dte_data_{0};            // for the guard time of +++
  int plus_count_ = 0;
  MonoTime escape_due_ = MonoTime::max();
};

/// The words of a result code ("NO DIAL TONE").
std::string_view ResultText(ResultCode code);

}  // namespace tornelle::sim

#endif  // TORNELLE_SIM_MODEM_H_
