/*
 * Runs the modem as a state machine in which state_ decides whether a byte from the door is a
 * command character, data for the caller or a key that aborts a call. Deadlines sit in due_ (a
 * dial or an answer) and escape_due_ (after the escape characters), and Advance acts on them,
 * stamping the log with the time they fell due. OnDteData, SetDtr and SetLine call Advance first,
 * so what is overdue happens before the new input is looked at. A command line runs from
 * CommandChar through ExecuteLine to ExecuteCommands, whose return value tells whether a final OK
 * is still owed. Results go through SendResult, which logs them even when quiet mode keeps them
 * from the door.
 */
#include "sim/modem.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace tornelle::sim {
namespace {

using std::chrono::seconds;

// Factory values of the S registers that matter to a Hayes modem.
constexpr std::pair<int, int> kFactoryRegisters[] = {
    {0, 0},  {2, 43}, {3, 13}, {4, 10},  {5, 8},   {6, 2},
    {7, 50}, {8, 2},  {9, 6},  {10, 14}, {11, 95}, {12, 50},
};

// The cast matters for bytes of 0x80 and up: as a signed char they would reach toupper as negative
// values, which is undefined behaviour.
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the optional number after a command letter; -1 when there is none.
int ReadNumber(std::string_view s, size_t* i) {
  // With no digit `*i` stays put, so the caller can tell E from E0 and carry on with the next
  // command.
  if (*i >= s.size() || !IsDigit(s[*i])) {
    return -1;
  }
  int value = 0;
  while (*i < s.size() && IsDigit(s[*i])) {
    // Capping keeps the int from overflowing while the remaining digits are still consumed.
    // S0=4294967297 comes out as 100000, which the range check refuses, where a 32-bit wrap would
    // have given 1.
    value = std::min(value * 10 + (s[*i] - '0'), 100000);
    ++*i;
  }
  return value;
}

// Letters taken with an optional number and otherwise ignored.
bool IsIgnoredLetter(char c) {
  // Numbers after these letters are not range-checked. P and T get here only outside a dial
  // string, because D takes the rest of its line.
  return c == 'B' || c == 'C' || c == 'F' || c == 'G' || c == 'J' || c == 'K' || c == 'N' ||
         c == 'R' || c == 'U' || c == 'W' || c == 'Y' || c == 'P' || c == 'T';
}

int NumericCode(ResultCode code, int rate) {
  switch (code) {
    case ResultCode::kOk:
      return 0;
    case ResultCode::kConnect:
      // Rate 0 means no rate was given and shares code 1 with 300.
      switch (rate) {
        case 0:
        case 300:
          return 1;
        case 1200:
          return 5;
        case 2400:
          return 10;
        case 4800:
          return 11;
        case 9600:
          return 12;
        case 14400:
          return 13;
        case 19200:
          return 14;
        case 28800:
          return 15;
        case 57600:
          return 18;
        default:
          return 1;  // a rate without a code of its own: plain CONNECT
      }
    case ResultCode::kNoCarrier:
      return 3;
    case ResultCode::kError:
      return 4;
    case ResultCode::kNoDialTone:
      return 6;
    case ResultCode::kBusy:
      return 7;
    case ResultCode::kNoAnswer:
      return 8;
    case ResultCode::kVoice:
      return 26;
  }
  return 4;
}

// How long an outcome takes when the scenario gives no "after".
MonoTime DefaultDelay(DialOutcome::Kind kind, int s7) {
  // `s7` is in seconds. The value for kSilent goes unused, since Dial gives that outcome no
  // deadline.
  switch (kind) {
    case DialOutcome::Kind::kConnect:
      return seconds(6);
    case DialOutcome::Kind::kBusy:
      return seconds(3);
    case DialOutcome::Kind::kNoDialTone:
      return seconds(2);
    case DialOutcome::Kind::kVoice:
      return seconds(8);
    case DialOutcome::Kind::kNoAnswer:
    case DialOutcome::Kind::kNoCarrier:
    case DialOutcome::Kind::kSilent:
      return seconds(s7);
  }
  return seconds(s7);
}

}  // namespace

// These words also go into the event log when the door itself is sent numeric codes.
std::string_view ResultText(ResultCode code) {
  switch (code) {
    case ResultCode::kOk:
      return "OK";
    case ResultCode::kConnect:
      return "CONNECT";
    case ResultCode::kNoCarrier:
      return "NO CARRIER";
    case ResultCode::kError:
      return "ERROR";
    case ResultCode::kNoDialTone:
      return "NO DIAL TONE";
    case ResultCode::kBusy:
      return "BUSY";
    case ResultCode::kNoAnswer:
      return "NO ANSWER";
    case ResultCode::kVoice:
      return "VOICE";
  }
  return "ERROR";
}

Modem::Modem(const Scenario& scenario, Caller& caller, EventLog* log)
    : scenario_(scenario), caller_(caller), log_(log) {
  // registers_ starts as all zeros, so without this the line-end characters S3 and S4 would be
  // NUL.
  Reset();
  // Both functions capture `this`, so the caller must not use the link once the modem is gone.
  caller_.SetLink({[this](std::string_view bytes, MonoTime now) { CallerTyped(bytes, now); },
                   [this](MonoTime now) { CallerDropped(now); }});
}

void Modem::Log(MonoTime now, std::string_view kind, std::string_view detail) {
  if (log_ != nullptr) {
    log_->Add(now, kind, detail);
  }
}

// Z, &F and a DTR drop under &D3 all come here. Only settings change: the call, the hook, the
// typed line, the line kept for A/ and the attempt counts stay as they are.
void Modem::Reset() {
  echo_ = scenario_.echo;
  verbose_ = scenario_.verbose;
  quiet_ = scenario_.quiet;
  dtr_mode_ = scenario_.dtr_mode;
  registers_.fill(0);
  for (auto [reg, value] : kFactoryRegisters) {
    registers_[reg] = value;
  }
  // Applied after the factory values so that the scenario wins: with "register S7=30" a reset
  // gives 30, not 50. The mask keeps the index inside the 256-entry array.
  for (auto [reg, value] : scenario_.registers) {
    registers_[reg & 0xff] = value;
  }
}

void Modem::Start(MonoTime now) {
  if (scenario_.online_at_start) {
    Log(now, "START", "online " + std::to_string(scenario_.start_rate));
    // The door starts in the middle of this call, so no CONNECT is sent. state_ has to be kOnline
    // before the caller advances, or CallerTyped would discard the first keys of the script.
    off_hook_ = true;
    connect_rate_ = scenario_.start_rate;
    state_ = State::kOnline;
    SetCarrier(true, now);
    caller_.Connected(CallKind::kFirstCall, now);
    caller_.Advance(now);
  } else {
    Log(now, "START", "offline");
  }
}

// ---- the door's side ----

void Modem::OnDteData(std::string_view bytes, MonoTime now) {
  // An escape or dial outcome already due must change the state before these bytes are read in it.
  Advance(now);
  // The state is checked again for each byte because a command can change it midway: in
  // "ATO\rhello" with a call held, "hello" already goes to the caller.
  for (size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    switch (state_) {
      case State::kOnline: {
        // Pass the whole run of data at once; the caller acts on it below.
        for (char d : bytes.substr(i)) {
          // Watching only arms a deadline, so the escape characters themselves still reach the
          // caller as data.
          WatchEscape(d, now);
        }
        caller_.Receive(bytes.substr(i), now);
        i = bytes.size();
        break;
      }
      case State::kDialing:
      case State::kAnswering:
        // A key aborts a call in progress; the line feed after the dial
        // command's carriage return does not.
        if (c != '\n') {
          // The aborting key is used up and later bytes are commands again: "AT\r" sent during a
          // dial gives NO CARRIER for the A, then ERROR for the remaining "T".
          Log(now, "ABORT", "key during call set-up");
          state_ = State::kCommand;
          off_hook_ = false;
          due_ = MonoTime::max();
          SendResult(ResultCode::kNoCarrier, now);
        }
        break;
      case State::kCommand:
        // With DTR low and &D2 or &D3 the modem does not listen.
        if (dtr_ || dtr_mode_ < 2) {
          CommandChar(c, now);
        }
        break;
    }
  }
  // Lets the caller answer at once what it has just received.
  caller_.Advance(now);
}

void Modem::SetDtr(bool on, MonoTime now) {
  Advance(now);
  // Repeating the present level does nothing and is not logged.
  if (on == dtr_) {
    return;
  }
  dtr_ = on;
  Log(now, "DTR", on ? "on" : "off");
  if (on || dtr_mode_ == 0) {
    return;
  }
  // carrier_ is tested too because a call held after an escape sits in kCommand.
  if (state_ != State::kCommand || carrier_) {
    HangUp(now, true);
  } else {
    off_hook_ = false;
  }
  line_.clear();
  // The reset comes after the hang-up, so NO CARRIER still goes out in the format and quiet
  // setting the door had chosen.
  if (dtr_mode_ == 3) {
    Reset();
  }
}

void Modem::SetLine(int bits_per_second, MonoTime now) {
  Advance(now);
  // The speed is only recorded; it changes neither the data nor the rate in CONNECT.
  line_rate_ = bits_per_second;
  Log(now, "LINE", std::to_string(bits_per_second));
}

void Modem::Advance(MonoTime now) {
  // The deadline is cleared before acting on it, so NextEventTime does not go on reporting a time
  // already past. `at` is the due time, which may lie before `now` if the driver woke late.
  if (escape_due_ <= now) {
    MonoTime at = escape_due_;
    escape_due_ = MonoTime::max();
    if (state_ == State::kOnline) {
      Log(at, "ESCAPE");
      state_ = State::kCommand;
      SendResult(ResultCode::kOk, at);
    }
  }
  if (due_ <= now) {
    MonoTime at = due_;
    due_ = MonoTime::max();
    // A dial and an answer can share due_ because state_ is only one of them at a time.
    if (state_ == State::kDialing) {
      FinishDial(at);
    } else if (state_ == State::kAnswering) {
      state_ = State::kCommand;
      off_hook_ = false;
      SendResult(ResultCode::kNoCarrier, at);
    }
  }
  // Comes last so that a caller connected by FinishDial above can run its first due steps in the
  // same call.
  caller_.Advance(now);
}

MonoTime Modem::NextEventTime() const {
  return std::min({due_, escape_due_, caller_.NextEventTime()});
}

// ---- command state ----

void Modem::CommandChar(char c, MonoTime now) {
  // Read afresh for each character, so a change to S3, S4 or S5 holds from the next character on.
  const char cr = static_cast<char>(registers_[3]);
  const char lf = static_cast<char>(registers_[4]);
  const char bs = static_cast<char>(registers_[5]);
  if (c == '\0') {
    return;  // the NUL a Telnet client may send after a CR
  }
  // Echo comes before execution, so the carriage return that ends ATE0 is still echoed.
  if (echo_) {
    SendText(std::string_view(&c, 1));
  }
  // Dropping the line feed keeps the one after a CR from becoming the first character of the next
  // line.
  if (c == lf) {
    return;
  }
  if (c == cr) {
    // The buffer is emptied before the commands run; a moved-from string has unspecified contents,
    // hence the explicit clear.
    std::string line = std::move(line_);
    line_.clear();
    ExecuteLine(line, now);
    return;
  }
  if (c == bs) {
    if (!line_.empty()) {
      line_.pop_back();
    }
    return;
  }
  line_.push_back(c);
  // A/ repeats the last command line at once, without a carriage return.
  if (line_.size() == 2 && Upper(line_[0]) == 'A' && line_[1] == '/') {
    // Matches only as the first two characters of a line. last_line_ is either empty or starts
    // with AT, so skipping two characters is in range, and a repeated dial counts as a new
    // attempt.
    line_.clear();
    Log(now, "DTE", "A/");
    if (last_line_.empty()) {
      SendResult(ResultCode::kError, now);
    } else if (ExecuteCommands(std::string_view(last_line_).substr(2), now)) {
      SendResult(ResultCode::kOk, now);
    }
  }
}

void Modem::ExecuteLine(const std::string& line, MonoTime now) {
  size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos) {
    return;  // an empty line gets no answer
  }
  Log(now, "DTE", QuoteText(line));
  std::string_view text = std::string_view(line).substr(start);
  // A line refused here leaves last_line_ alone, so A/ still repeats the last line that began with
  // AT.
  if (text.size() < 2 || Upper(text[0]) != 'A' || Upper(text[1]) != 'T') {
    SendResult(ResultCode::kError, now);
    return;
  }
  // Kept before running, so a line that fails is repeated as well.
  last_line_ = std::string(text);
  if (ExecuteCommands(text.substr(2), now)) {
    SendResult(ResultCode::kOk, now);
  }
}

// Runs the commands after "AT". Returns true when the line ends with "OK";
// false when a result was already given or a call was started.
bool Modem::ExecuteCommands(std::string_view s, MonoTime now) {
  // Commands take effect from left to right and are not undone by a later error: ATE0V5 answers
  // ERROR but leaves echo off.
  size_t i = 0;
  while (i < s.size()) {
    char c = Upper(s[i++]);
    if (c == ' ') {
      continue;
    }
    if (c == 'D') {
      if (carrier_) {
        SendResult(ResultCode::kError, now);  // a call is still up
        return false;
      }
      // The rest of the line is the dial string, so no command can follow D. Dial sends the OK
      // itself when one is due.
      Dial(s.substr(i), now);
      return false;
    }
    if (c == 'S') {
      if (!SRegisterCommand(s, &i)) {
        SendResult(ResultCode::kError, now);
        return false;
      }
      continue;
    }
    if (c == '&' || c == '\\' || c == '%' || c == '#' || c == '-') {
      if (i >= s.size() || !std::isalpha(static_cast<unsigned char>(s[i]))) {
        SendResult(ResultCode::kError, now);
        return false;
      }
      char letter = Upper(s[i++]);
      int n = ReadNumber(s, &i);
      // Of the prefixed commands only &F and &D act; the others are accepted whatever their
      // number. Unlike Z, &F lets the line go on, so AT&FE1 ends with echo on.
      if (c == '&' && letter == 'F') {
        Reset();
      } else if (c == '&' && letter == 'D') {
        if (n > 3) {
          SendResult(ResultCode::kError, now);
          return false;
        }
        dtr_mode_ = n < 0 ? 0 : n;
      }
      continue;
    }
    if (c == '+') {
      return true;  // extended AT+ commands are taken as they are
    }
    int n = ReadNumber(s, &i);
    // A missing number counts as 0, so ATH is ATH0.
    int value = n < 0 ? 0 : n;
    auto boolean = [&](bool* slot) {
      if (value > 1) {
        return false;
      }
      *slot = value == 1;
      return true;
    };
    bool ok = true;
    switch (c) {
      case 'E':
        ok = boolean(&echo_);
        break;
      case 'V':
        ok = boolean(&verbose_);
        break;
      case 'Q':
        ok = boolean(&quiet_);
        break;
      case 'H':
        if (value > 1) {
          ok = false;
        } else {
          // No NO CARRIER is reported here, because the line goes on to its own OK.
          if (carrier_ && value == 0) {
            HangUp(now, false);  // after a +++ escape
          }
          off_hook_ = value == 1;
          Log(now, "HOOK", off_hook_ ? "off" : "on");
        }
        break;
      case 'Z':
        if (carrier_) {
          HangUp(now, false);
        }
        // Resetting before the answer means that OK is sent in the restored format, even after Q1
        // or V0 if the scenario has those off and on.
        Reset();
        SendResult(ResultCode::kOk, now);
        return false;  // Z ends the line
      case 'A':
        Log(now, "ANSWER");
        state_ = State::kAnswering;
        off_hook_ = true;
        // S7 is the wait in seconds: with S7=20 the answer ends in NO CARRIER 20 seconds later.
        due_ = now + seconds(registers_[7]);
        return false;
      case 'O':
        if (carrier_) {
          // The caller is not told, since for them the call never stopped.
          state_ = State::kOnline;  // back to the call the escape left
          SendResult(ResultCode::kConnect, now, connect_rate_);
        } else {
          SendResult(ResultCode::kNoCarrier, now);
        }
        return false;
      case 'I':
        // Goes straight to SendText, so quiet mode does not suppress it.
        SendText("\r\nTornelle simulated modem\r\n");
        break;
      case 'X':
        ok = value <= 7;
        break;
      case 'L':
      case 'M':
        ok = value <= 3;
        break;
      default:
        ok = IsIgnoredLetter(c);
        break;
    }
    if (!ok) {
      SendResult(ResultCode::kError, now);
      return false;
    }
  }
  return true;
}

// Sn=v sets a register, Sn? reports it; `*i` is just after the S.
bool Modem::SRegisterCommand(std::string_view s, size_t* i) {
  int reg = ReadNumber(s, i);
  // Refuses S without a number, registers above 255, and a register with neither ? nor = after it.
  if (reg < 0 || reg > 255 || *i >= s.size()) {
    return false;
  }
  if (s[*i] == '?') {
    ++*i;
    char text[16];
    // The report uses a fixed CR LF, not S3 and S4, and goes out before the line's OK.
    std::snprintf(text, sizeof text, "\r\n%03d\r\n", registers_[reg]);
    SendText(text);
    return true;
  }
  if (s[*i] != '=') {
    return false;
  }
  ++*i;
  int value = ReadNumber(s, i);
  // "S7=" with no value sets the register to 0.
  if (value < 0) {
    value = 0;
  }
  if (value > 255) {
    return false;
  }
  registers_[reg] = value;
  return true;
}

// ---- calls ----

const DialOutcome& Modem::NextOutcome(const std::string& dial_string) {
  // Rules are matched on the digits, so T555-1234 and P 555 1234 are attempts at the same number.
  std::string digits = DialDigits(dial_string);
  const std::vector<DialOutcome>* outcomes = &scenario_.default_outcomes;
  std::string key = "default";
  // There is no early exit, so of two rules with the same digits the later one applies. Numbers
  // without a rule share the count under "default".
  for (const NumberRule& rule : scenario_.numbers) {
    if (rule.digits == digits) {
      outcomes = &rule.outcomes;
      key = rule.digits;
    }
  }
  int attempt = attempts_[key]++;
  // Once the list is used up its last entry repeats: with four outcomes the fifth attempt has
  // index min(4, 3) = 3. The list must not be empty, or size() - 1 would wrap round.
  size_t index = std::min<size_t>(attempt, outcomes->size() - 1);
  return (*outcomes)[index];
}

void Modem::Dial(std::string_view dial_string, MonoTime now) {
  std::string exact(dial_string);
  dialled_.push_back(exact);
  off_hook_ = true;
  // A trailing semicolon uses up no outcome and leaves the line off hook.
  if (!exact.empty() && exact.back() == ';') {
    Log(now, "DIAL", QuoteText(exact) + " stay-in-command-state");
    SendResult(ResultCode::kOk, now);
    return;
  }
  pending_ = NextOutcome(exact);
  // S7 is read at the moment of dialling, and only when the scenario gives no "after".
  MonoTime delay = pending_.after.value_or(DefaultDelay(pending_.kind, registers_[7]));
  char detail[64];
  // The attempt number counts every dial recorded in dialled_, not those to this number.
  std::snprintf(detail, sizeof detail, " attempt=%zu outcome=%s", dialled_.size(),
                std::string(OutcomeName(pending_.kind)).c_str());
  Log(now, "DIAL", QuoteText(exact) + detail);
  state_ = State::kDialing;
  // A silent dial has no deadline; a key or a DTR drop ends it.
  due_ = pending_.kind == DialOutcome::Kind::kSilent ? MonoTime::max() : now + delay;
}

void Modem::FinishDial(MonoTime now) {
  state_ = State::kCommand;
  switch (pending_.kind) {
    case DialOutcome::Kind::kConnect:
      // Rate 0 means the outcome names none, so the scenario's applies. The early return keeps the
      // line off hook.
      GoOnline(pending_.rate != 0 ? pending_.rate : scenario_.connect_rate, CallKind::kCallBack,
               now);
      return;
    case DialOutcome::Kind::kBusy:
      SendResult(ResultCode::kBusy, now);
      break;
    case DialOutcome::Kind::kNoDialTone:
      SendResult(ResultCode::kNoDialTone, now);
      break;
    case DialOutcome::Kind::kVoice:
      SendResult(ResultCode::kVoice, now);
      break;
    case DialOutcome::Kind::kNoAnswer:
      SendResult(ResultCode::kNoAnswer, now);
      break;
    case DialOutcome::Kind::kNoCarrier:
    case DialOutcome::Kind::kSilent:
      SendResult(ResultCode::kNoCarrier, now);
      break;
  }
  off_hook_ = false;
}

void Modem::GoOnline(int rate, CallKind kind, MonoTime now) {
  connect_rate_ = rate;
  // CONNECT must reach the door before carrier rises, and the state must be kOnline before the
  // caller hears of the call and may type.
  SendResult(ResultCode::kConnect, now, rate);
  state_ = State::kOnline;
  SetCarrier(true, now);
  caller_.Connected(kind, now);
}

// `report` is true for a DTR drop, which owes the door a NO CARRIER, and false for H0 and Z, which
// answer OK. The caller is told only if carrier was up, since a dial cut short never reached them.
void Modem::HangUp(MonoTime now, bool report) {
  state_ = State::kCommand;
  due_ = MonoTime::max();
  escape_due_ = MonoTime::max();
  off_hook_ = false;
  Log(now, "HANGUP");
  if (carrier_) {
    SetCarrier(false, now);
    caller_.Disconnected(now);
  }
  if (report) {
    SendResult(ResultCode::kNoCarrier, now);
  }
}

// "+++" with a guard time of silence before and after it (S12 fiftieths
// of a second) leaves the call up and returns to the command state. An
// escape character (S2) above 127 turns the escape off.
void Modem::WatchEscape(char c, MonoTime now) {
  // The factory value S12=50 makes 20 * 50 = 1000 ms.
  MonoTime guard = std::chrono::milliseconds(20 * registers_[12]);
  bool quiet_before = now - last_dte_data_ >= guard;
  last_dte_data_ = now;
  // Any byte cancels a pending escape, which is how the silence after it is enforced. In "++++"
  // the third arms the deadline and the fourth cancels it, then counts as plain data for want of
  // quiet before it.
  escape_due_ = MonoTime::max();
  // Quiet is demanded only before the first escape character; the second and third may follow at
  // any interval.
  if (registers_[2] > 127 || c != static_cast<char>(registers_[2]) ||
      (plus_count_ == 0 && !quiet_before)) {
    plus_count_ = 0;
    return;
  }
  if (++plus_count_ == 3) {
    plus_count_ = 0;
    escape_due_ = now + guard;
  }
}

void Modem::CallerTyped(std::string_view bytes, MonoTime /*now*/) {
  // Keys typed while the call is held are discarded, not stored for later.
  if (state_ == State::kOnline) {
    SendText(bytes);
  }
}

void Modem::CallerDropped(MonoTime now) {
  // Covers a call held in the command state as well. The caller is not sent Disconnected, having
  // ended the call themselves.
  if (!carrier_) {
    return;
  }
  Log(now, "REMOTE-HANGUP");
  state_ = State::kCommand;
  escape_due_ = MonoTime::max();
  off_hook_ = false;
  SetCarrier(false, now);
  SendResult(ResultCode::kNoCarrier, now);
}

void Modem::SetCarrier(bool on, MonoTime now) {
  // Restarting count and quiet time here means an escape needs a full guard time after carrier
  // comes up.
  plus_count_ = 0;
  last_dte_data_ = now;
  carrier_ = on;
  Log(now, "CARRIER", on ? "on" : "off");
  if (output_.carrier) {
    output_.carrier(on);
  }
}

void Modem::SendResult(ResultCode code, MonoTime now, int rate) {
  std::string words(ResultText(code));
  if (code == ResultCode::kConnect && rate != 0) {
    words += ' ';
    words += std::to_string(rate);
  }
  // Logged before the quiet check, so the log shows results the door never got.
  Log(now, "RESULT", words);
  if (quiet_) {
    return;
  }
  const char cr = static_cast<char>(registers_[3]);
  const char lf = static_cast<char>(registers_[4]);
  std::string text;
  if (verbose_) {
    text = std::string{cr, lf} + words + std::string{cr, lf};
  } else {
    // A numeric result has a CR after it, with no line feed and nothing before it.
    text = std::to_string(NumericCode(code, rate)) + cr;
  }
  SendText(text);
}

void Modem::SendText(std::string_view text) {
  if (output_.to_dte && !text.empty()) {
    output_.to_dte(text);
  }
}

}  // namespace tornelle::sim
