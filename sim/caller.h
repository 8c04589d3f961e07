// The person at the other end of the line, with their own modem: on each
// call they follow a script (wait for a prompt, think a moment, type an
// answer, hang up), or, in interactive mode, pass on what someone types at
// the simulator's terminal. They keep a transcript of everything they
// received. Pure logic on explicit time: the modem model tells them when a
// call starts and ends and what arrives; they act only in Advance.
#ifndef TORNELLE_SIM_CALLER_H_
#define TORNELLE_SIM_CALLER_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "sim/event_log.h"
#include "sim/scenario.h"

namespace tornelle::sim {

/// Which of the two calls of a run is on the line.
enum class CallKind { kFirstCall, kCallBack };

class Caller {
 public:
  /// What the caller does to the line: keys typed, carrier dropped.
  struct Link {
    std::function<void(std::string_view bytes, MonoTime now)> type;
    std::function<void(MonoTime now)> drop;
  };

  /// `log` may be null.
  Caller(const Scenario& scenario, EventLog* log);

  /// Connects the caller's keys and hang-up to the line (the modem does this).
  void SetLink(Link link) { link_ = std::move(link); }
  /// Interactive callers run no script; keys come through Type.
  void SetInteractive(bool on) { interactive_ = on; }
  /// Called with every byte the caller receives (for a terminal to show).
  void SetObserver(std::function<void(std::string_view)> observer) {
    observer_ = std::move(observer);
  }

  /// A call is up: starts the script for that kind of call.
  void Connected(CallKind kind, MonoTime now);
  /// The line went dead from the door's side.
  void Disconnected(MonoTime now);
  /// Bytes from the door arrive.
  void Receive(std::string_view bytes, MonoTime now);
  /// Runs every script step that is due by `now`.
  void Advance(MonoTime now);
  /// When Advance next has something to do; MonoTime::max() for never.
  MonoTime NextEventTime() const;

  /// Sends keys at once (interactive use); ignored when not on line.
  void Type(std::string_view bytes, MonoTime now);
  /// Hangs up the caller's side; ignored when not on line.
  void Drop(MonoTime now);

  /// On line with the door now.
  bool online() const { return online_; }
  /// Everything received, over all calls.
  const std::string& transcript() const { return transcript_; }
  /// What was received on each call, in call order.
  const std::vector<std::string>& calls() const { return calls_; }
  /// The script has run to its end on the current or last call.
  bool script_done() const { return script_ == nullptr || step_ >= script_->size(); }

 private:
  void Log(MonoTime now, std::string_view detail);
  void FinishStep(MonoTime at, MonoTime wait);
  bool RunStep(MonoTime now);  // false when the script must wait

  const Scenario& scenario_;
  EventLog* log_;
  Link link_;
  std::function<void(std::string_view)> observer_;
  bool interactive_ = false;
  bool online_ = false;
  std::string transcript_;
  std::vector<std::string> calls_;

  const std::vector<CallerStep>* script_ = nullptr;
  size_t step_ = 0;
  MonoTime step_since_{0};         // when the current step began
  MonoTime resume_at_{0};          // nothing happens before this
  size_t match_from_ = 0;          // expect searches the call's text from here
  size_t typed_ = 0;               // keys of the current send already typed
  bool waiting_for_text_ = false;  // the current expect has looked and not found
};

}  // namespace tornelle::sim

#endif  // TORNELLE_SIM_CALLER_H_
