/*
 * Plays a script of steps against the text that arrives on the line. Receive stores the bytes and
 * marks a waiting expect as due; the keys go out when Advance runs the steps through RunStep.
 * FinishStep moves to the next step and sets resume_at_, the time before which that step may not
 * act. NextEventTime gives the caller of Advance the next useful moment. Connected resets the step
 * fields the two scripts share.
 */
#include "sim/caller.h"

namespace tornelle::sim {

// The scenario is held by reference and script_ later points into it, so it must outlive the
// caller.
Caller::Caller(const Scenario& scenario, EventLog* log) : scenario_(scenario), log_(log) {}

void Caller::Log(MonoTime now, std::string_view detail) {
  if (log_ != nullptr) {
    log_->Add(now, "CALLER", detail);
  }
}

void Caller::Connected(CallKind kind, MonoTime now) {
  online_ = true;
  calls_.emplace_back();
  // With no script script_done() is true, which keeps Advance idle in interactive mode.
  script_ = nullptr;
  if (!interactive_) {
    script_ = kind == CallKind::kFirstCall ? &scenario_.first_call : &scenario_.call_back;
  }
  step_ = 0;
  typed_ = 0;
  match_from_ = 0;
  step_since_ = now;
  resume_at_ = now;
  waiting_for_text_ = false;
  Log(now, kind == CallKind::kFirstCall ? "on-line first-call" : "on-line call-back");
}

void Caller::Disconnected(MonoTime now) {
  if (!online_) {
    return;
  }
  online_ = false;
  Log(now, "line-dead");
}

void Caller::Receive(std::string_view bytes, MonoTime /*now*/) {
  if (!online_ || bytes.empty()) {
    return;
  }
  transcript_.append(bytes);
  calls_.back().append(bytes);
  waiting_for_text_ = false;  // the next Advance looks again
  if (observer_) {
    observer_(bytes);
  }
}

void Caller::Type(std::string_view bytes, MonoTime now) {
  if (online_ && link_.type) {
    link_.type(bytes, now);
  }
}

void Caller::Drop(MonoTime now) {
  if (!online_) {
    return;
  }
  // Cleared before the link is told, so a Disconnected made from inside link_.drop returns at once
  // and logs no "line-dead".
  online_ = false;
  Log(now, "drop");
  if (link_.drop) {
    link_.drop(now);
  }
}

void Caller::Advance(MonoTime now) {
  while (online_ && !script_done() && resume_at_ <= now) {
    if (!RunStep(now)) {
      return;
    }
  }
}

void Caller::FinishStep(MonoTime at, MonoTime wait) {
  ++step_;
  typed_ = 0;
  waiting_for_text_ = false;
  resume_at_ = at + wait;
  // A time-out counts from the end of the pause: a match at 5 s with a pause of 0.5 s and then a
  // time-out of 10 s expires at 15.5 s.
  step_since_ = resume_at_;
  if (script_done()) {
    Log(at, "script-done");
  }
}

bool Caller::RunStep(MonoTime now) {
  const CallerStep& step = (*script_)[step_];
  // Timed steps act at the moment their wait ended, so the timing does not
  // drift when Advance runs late.
  MonoTime at = resume_at_;
  switch (step.kind) {
    case CallerStep::Kind::kExpect: {
      size_t found = calls_.back().find(step.text, match_from_);
      if (found != std::string::npos) {
        match_from_ = found + step.text.size();
        Log(now, "matched " + QuoteText(step.text));
        // Counted from now, not from resume_at_, which may lie long before the text came.
        FinishStep(now, step.pause.value_or(scenario_.caller_pause));
        return true;
      }
      if (step.timeout && now >= step_since_ + *step.timeout) {
        Log(step_since_ + *step.timeout, "expect-timeout " + QuoteText(step.text));
        // Ends the script without FinishStep, so no "script-done" is logged.
        step_ = script_->size();
        return false;
      }
      waiting_for_text_ = true;
      return false;
    }
    case CallerStep::Kind::kPause:
      FinishStep(at, step.duration);
      return true;
    case CallerStep::Kind::kSend: {
      MonoTime typing = step.typing.value_or(scenario_.typing);
      if (typed_ == 0) {
        Log(at, "send " + QuoteText(step.text));
      }
      if (typing == MonoTime(0) || step.text.empty()) {
        if (link_.type) {
          link_.type(step.text, at);
        }
        FinishStep(at, MonoTime(0));
        return true;
      }
      if (link_.type) {
        link_.type(step.text.substr(typed_, 1), at);
      }
      ++typed_;
      if (typed_ >= step.text.size()) {
        FinishStep(at, MonoTime(0));
      } else {
        resume_at_ = at + typing;
      }
      return true;
    }
    case CallerStep::Kind::kDrop:
      ++step_;
      Drop(at);
      return false;
  }
  return false;
}

MonoTime Caller::NextEventTime() const {
  if (!online_ || script_done()) {
    return MonoTime::max();
  }
  const CallerStep& step = (*script_)[step_];
  if (step.kind == CallerStep::Kind::kExpect && waiting_for_text_) {
    // Only new text or the time-out moves a waiting expect on.
    return step.timeout ? step_since_ + *step.timeout : MonoTime::max();
  }
  return resume_at_;
}

}  // namespace tornelle::sim
