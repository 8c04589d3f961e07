#include "terminal/line_input.h"

#include <algorithm>
#include <chrono>

#include "platform/port_kind.h"
#include "port/line.h"
#include "run/ending.h"
#include "support/text.h"
#include "terminal/local_keys.h"
#include "terminal/output.h"

namespace tornelle {
namespace {

constexpr char kBackspace = 8;
constexpr char kCarriageReturn = 13;
constexpr size_t kLongestLine = 16;
// Far beyond any sensible USERTIMEOUT, and still safe to add to a MonoTime.
constexpr double kLongestLimitSeconds = 1e9;

// Tells the hot-key handlers which start time to restart while a line input
// runs, and forgets it on every way out, the run's ending included.
class LineInputStart {
 public:
  LineInputStart(Run& run, MonoTime& start) : run_(run), outer_(run.LineInputStart) {
    run_.LineInputStart = &start;
  }
  ~LineInputStart() { run_.LineInputStart = outer_; }
  LineInputStart(const LineInputStart&) = delete;
  LineInputStart& operator=(const LineInputStart&) = delete;

 private:
  Run& run_;
  MonoTime* outer_;
};

MonoTime TimeLimit(const DoorConfig& config) {
  double seconds = config.USERTIMEOUT;
  if (!(seconds > 0)) {
    return MonoTime(0);  // also a limit that is not a number
  }
  seconds = std::min(seconds, kLongestLimitSeconds);
  return std::chrono::duration_cast<MonoTime>(std::chrono::duration<double>(seconds));
}

// Local mode: the console's waiting key, if any; an extended key is two
// characters, 0 and its scan code.
std::string LocalConsoleKey(Run& run) {
  if (!KeyboardPeek(run)) {
    return "";
  }
  Key key = KeyboardRead(run);
  if (key.code != 0) {
    return std::string(1, static_cast<char>(key.code));
  }
  return std::string{'\0', static_cast<char>(key.scan)};
}

// Remote mode: of the operator's keys waiting now only the last counts, and
// only its character byte (an extended key gives 0).
std::string OperatorKey(Run& run) {
  std::string key;
  while (KeyboardPeek(run)) {
    key.assign(1, static_cast<char>(KeyboardRead(run).code));
  }
  return key;
}

// An armed F1 or F2 is the operator's hot key, never a character of the
// line, even when it waits already as a pass begins.
void ServeHotKeyFirst(Run& run) { run.waiter.BetweenSteps(); }

// A line handed down as stdio leaves the door no console: the operator of
// a local run is on that line and types there.
bool OperatorOnTheLine(const Run& run) {
  return KindOfPort(PortDeviceName(run.Config)) == PortKind::kStdio;
}

std::string LineKey(Run& run) {
  if (run.line.PeekChar() < 0) {
    return "";
  }
  return std::string(1, static_cast<char>(run.line.ReceiveChar()));
}

std::string NextLocalKey(Run& run, bool on_the_line) {
  for (;;) {
    ServeHotKeyFirst(run);
    std::string key = on_the_line ? LineKey(run) : LocalConsoleKey(run);
    if (!key.empty()) {
      return key;
    }
    // A line that closed is gone as a caller's carrier goes; a console that
    // can never complete the line is a silent operator.
    if (on_the_line && run.line.Gone()) {
      throw RunEnded(Ending::kCarrierLost);
    }
    if (!on_the_line && run.Platform.keyboard.Ended()) {
      throw RunEnded(Ending::kInactivity);
    }
    run.waiter.WaitPass(MonoTime::max());
  }
}

// The checks of each pass keep their order: carrier, time, the operator's
// keyboard, the caller's port. `start` may be moved on by a hot-key handler.
std::string NextRemoteKey(Run& run, const MonoTime& start, MonoTime limit) {
  for (;;) {
    ServeHotKeyFirst(run);
    run.line.CheckCarrier();
    if (run.Platform.clock.Now() - start >= limit) {
      throw RunEnded(Ending::kInactivity);
    }
    std::string key = OperatorKey(run);
    if (!key.empty()) {
      return key;
    }
    if (run.line.PeekChar() >= 0) {
      return std::string(1, static_cast<char>(run.line.ReceiveChar()));
    }
    run.waiter.WaitPass(start + limit);
  }
}

// The caller sees the key itself, or while a password is typed a "*" for
// everything but a backspace. A full buffer just loses the echo.
void EchoToCaller(Run& run, const std::string& key) {
  char echo = key[0];
  if (run.MaskEcho == -1 && echo != kBackspace) {
    echo = '*';
  }
  run.line.TransmitChar(static_cast<uint8_t>(echo));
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

std::string ReadLine(Run& run) {
  MonoTime start = run.Platform.clock.Now();
  LineInputStart registered(run, start);
  const bool local = !run.line.RemoteCaller();
  const bool on_the_line = local && OperatorOnTheLine(run);
  const MonoTime limit = TimeLimit(run.Config);
  std::string line;
  run.line.PurgeInput();
  for (;;) {
    std::string key = local ? NextLocalKey(run, on_the_line) : NextRemoteKey(run, start, limit);
    EchoKey(run, key);
    if (!local || on_the_line) {
      EchoToCaller(run, key);
    }
    Edit(line, key);
    if (key == std::string(1, kCarriageReturn) || line.size() >= kLongestLine) {
      break;
    }
  }
  UpperCase(line);
  return line;
}

}  // namespace tornelle
