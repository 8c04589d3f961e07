// Dialogue::ReadLine: the one routine that reads an answer from the caller
// or the operator.
#include <algorithm>
#include <chrono>

#include "platform/port_kind.h"
#include "support/text.h"
#include "terminal/dialogue.h"
#include "terminal/local_keys.h"

namespace tornelle {
namespace {

constexpr char kBackspace = 8;
constexpr char kCarriageReturn = 13;
constexpr size_t kLongestLine = 16;
// Far beyond any sensible USERTIMEOUT, and still safe to add to a MonoTime.
constexpr double kLongestLimitSeconds = 1e9;

MonoTime TimeLimit(const DoorConfig& config) {
  double seconds = config.USERTIMEOUT;
  if (!(seconds > 0)) {
    return MonoTime(0);  // also a limit that is not a number
  }
  seconds = std::min(seconds, kLongestLimitSeconds);
  return std::chrono::duration_cast<MonoTime>(std::chrono::duration<double>(seconds));
}

// A line handed down as stdio leaves the door no console: the operator of
// a local run is on that line and types there.
bool OperatorOnTheLine(const DoorConfig& config) {
  return KindOfPort(PortDeviceName(config)) == PortKind::kStdio;
}

void Edit(std::string& line, const std::string& key) {
  if (key.size() == 1 && key[0] == kBackspace) {
    if (!line.empty()) {
      line.pop_back();
    }
    return;
  }
  line += key;
}

}  // namespace

// Tells the hot-key handlers which start time to restart while a line input
// runs, and forgets it on every way out, the run's ending included.
class Dialogue::LineInputStart {
 public:
  LineInputStart(Dialogue& dialogue, MonoTime& start)
      : dialogue_(dialogue), outer_(dialogue.line_input_start_) {
    dialogue_.line_input_start_ = &start;
  }
  ~LineInputStart() { dialogue_.line_input_start_ = outer_; }
  LineInputStart(const LineInputStart&) = delete;
  LineInputStart& operator=(const LineInputStart&) = delete;

 private:
  Dialogue& dialogue_;
  MonoTime* outer_;
};

// Local mode: the console's waiting key, if any; an extended key is two
// characters, 0 and its scan code.
std::string Dialogue::LocalConsoleKey() {
  if (!KeyboardPeek(platform_.keyboard)) {
    return "";
  }
  Key key = KeyboardRead(platform_.keyboard);
  if (key.code != 0) {
    return std::string(1, static_cast<char>(key.code));
  }
  return std::string{'\0', static_cast<char>(key.scan)};
}

// Remote mode: of the operator's keys waiting now only the last counts, and
// only its character byte (an extended key gives 0).
std::string Dialogue::OperatorKey() {
  std::string key;
  while (KeyboardPeek(platform_.keyboard)) {
    key.assign(1, static_cast<char>(KeyboardRead(platform_.keyboard).code));
  }
  return key;
}

std::string Dialogue::LineKey() {
  if (line_.PeekChar() < 0) {
    return "";
  }
  return std::string(1, static_cast<char>(line_.ReceiveChar()));
}

// An armed F1 or F2 is the operator's hot key, never a character of the
// line, even when it waits already as a pass begins: each pass serves it
// first.
std::string Dialogue::NextLocalKey(bool on_the_line) {
  for (;;) {
    waiter_.BetweenSteps();
    std::string key = on_the_line ? LineKey() : LocalConsoleKey();
    if (!key.empty()) {
      return key;
    }
    // A line that closed is gone as a caller's carrier goes, and so is a
    // console that hung up; one whose keys ran out can never complete the
    // line: a silent operator.
    if (on_the_line && line_.Gone()) {
      throw RunEnded(Ending::kCarrierLost);
    }
    if (!on_the_line && platform_.keyboard.Ended()) {
      throw RunEnded(platform_.keyboard.HungUp() ? Ending::kCarrierLost : Ending::kInactivity);
    }
    waiter_.WaitPass(MonoTime::max());
  }
}

// The checks of each pass keep their order: carrier, time, the operator's
// keyboard, the caller's port. `start` may be moved on by a hot-key handler.
std::string Dialogue::NextRemoteKey(const MonoTime& start, MonoTime limit) {
  for (;;) {
    waiter_.BetweenSteps();
    line_.CheckCarrier();
    if (platform_.clock.Now() - start >= limit) {
      throw RunEnded(Ending::kInactivity);
    }
    std::string key = OperatorKey();
    if (!key.empty()) {
      return key;
    }
    if (line_.PeekChar() >= 0) {
      return std::string(1, static_cast<char>(line_.ReceiveChar()));
    }
    waiter_.WaitPass(start + limit);
  }
}

// The caller sees the key itself, or while a password is typed a "*" for
// everything but a backspace. A full buffer just loses the echo.
void Dialogue::EchoToCaller(const std::string& key, Echo echo) {
  char shown = key[0];
  if (echo == Echo::kMasked && shown != kBackspace) {
    shown = '*';
  }
  line_.TransmitChar(static_cast<uint8_t>(shown));
}

std::string Dialogue::ReadKeys(Echo echo) {
  MonoTime start = platform_.clock.Now();
  LineInputStart registered(*this, start);
  const bool local = !line_.RemoteCaller();
  const bool on_the_line = local && OperatorOnTheLine(config_);
  const MonoTime limit = TimeLimit(config_);
  std::string line;
  line_.PurgeInput();
  for (;;) {
    std::string key = local ? NextLocalKey(on_the_line) : NextRemoteKey(start, limit);
    EchoKey(key);
    if (!local || on_the_line) {
      EchoToCaller(key, echo);
    }
    Edit(line, key);
    if (key == std::string(1, kCarriageReturn) || line.size() >= kLongestLine) {
      break;
    }
  }
  UpperCase(line);
  return line;
}

// A run that ends while the line is read keeps the masking: the ending's
// notices are shown as everything typed was.
std::string Dialogue::ReadLine(Echo echo) {
  masked_ = echo == Echo::kMasked;
  std::string line = ReadKeys(echo);
  masked_ = false;
  return line;
}

std::string Dialogue::Ask(std::string_view question, Echo echo) {
  masked_ = echo == Echo::kMasked;
  SendBothAndDrain(question);
  return ReadLine(echo);
}

void Dialogue::RestartTimeLimit() {
  if (line_input_start_ != nullptr) {
    *line_input_start_ = platform_.clock.Now();
  }
}

}  // namespace tornelle
