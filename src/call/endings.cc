#include "call/endings.h"

#include <array>
#include <initializer_list>
#include <new>

#include "log/activity_log.h"
#include "log/log_entry.h"
#include "port/line.h"
#include "support/timing.h"
#include "terminal/dialogue.h"

namespace tornelle {
namespace {

constexpr std::string_view kCouldNotOpen = "\r\nCould not open @ - aborting run.\r\n";

// Every planned ending, in the order of the columns: what the operator and
// the caller are told, what the log gets, what becomes of the line.
constexpr std::array<EndingRow, 21> kEndings = {{
    // Its VALIDATED line was written with the upgrade, before the goodbye.
    {.ending = Ending::kValidated,
     .exit_code = kExitValidated,
     .port_first = true,
     .pause_seconds = 1,
     .farewell = true},
    {.ending = Ending::kNotValidated,
     .exit_code = kExitNotValidated,
     .port_first = true,
     .log = LogLines::kOutcome,
     .text = " - NOT VALIDATED - ",
     .with_caller = true,
     .pause_seconds = 1},
    {.ending = Ending::kNoConnect,
     .exit_code = kExitNotValidated,
     .port_first = true,
     .log = LogLines::kOutcome,
     .text = " - NO CONNECT    - ",
     .with_caller = true,
     .pause_seconds = 1},
    {.ending = Ending::kCommandLine,
     .exit_code = kExitCommandLine,
     .local_notice = "\r\nInvalid # of Command Line Arguments... Aborting\r\n",
     .pause_seconds = 3},
    {.ending = Ending::kConfigMissing,
     .exit_code = kExitFileMissing,
     .local_notice = kCouldNotOpen},
    {.ending = Ending::kNoSysopName,
     .exit_code = kExitNoSysopName,
     .abort_notice = true,
     .log = LogLines::kAbort,
     .text = "SysopName missing in @"},
    {.ending = Ending::kNoFossil,
     .exit_code = kExitNoFossil,
     .local_notice = "\r\nTornelle could not Initialize FOSSIL driver.\r\n",
     .abort_notice = true,
     .log = LogLines::kAbort,
     .text = "NO FOSSIL"},
    {.ending = Ending::kFileMissing,
     .exit_code = kExitFileMissing,
     .local_notice = kCouldNotOpen,
     .abort_notice = true,
     .log = LogLines::kAbort,
     .text = "@"},
    {.ending = Ending::kValidationFileMissing,
     .exit_code = kExitFileMissing,
     .local_notice = kCouldNotOpen,
     .abort_notice = true,
     .log = LogLines::kAbort,
     .text = "@",
     .with_caller = true},
    {.ending = Ending::kUserAbort,
     .exit_code = kExitUserAbort,
     .caller_notice = "\r\n\r\nReturning you to the BBS...\r\n",
     .log = LogLines::kOutcome,
     .marker = '*',
     .text = " - USER ABORT    - ",
     .with_caller = true},
    {.ending = Ending::kPhoneDupe,
     .exit_code = kExitPhoneDupe,
     .caller_notice = "\r\nThis Phone Number is already in use.  Please leave a note to\r\n"
                      "the Sysop informing him if there is a problem.\r\n"
                      "\r\nReturning you to the BBS...\r\n",
     .log = LogLines::kOutcome,
     .marker = '#',
     .text = " - PHONE DUPE    - ",
     .with_caller = true},
    {.ending = Ending::kBadNumber,
     .exit_code = kExitBadNumber,
     .caller_notice = "\r\nYour number has been flagged as a BAD number...\r\n",
     .abort_notice = true,
     .log = LogLines::kAbort,
     .text = "Bad Number Detection",
     .with_caller = true},
    {.ending = Ending::kLongDistance,
     .exit_code = kExitLongDistance,
     .log = LogLines::kOutcome,
     .text = " - LONG DISTANCE - ",
     .with_caller = true,
     .goodbye = &DoorConfig::LDGOODBYE,
     .goodbye_notice = "\r\nLong Distance Checking enabled - informing user..."},
    // Whoever answered is hung up on: the line must not stay off hook.
    {.ending = Ending::kVoice,
     .exit_code = kExitVoice,
     .log = LogLines::kAbort,
     .text = "Voice Connection - @",
     .with_caller = true,
     .hang_up = true},
    {.ending = Ending::kInactivity,
     .exit_code = kExitInactivity,
     .log = LogLines::kOutcome,
     .text = " - INACTIVITY    - ",
     .with_caller = true,
     .hang_up = true},
    {.ending = Ending::kCarrierLost,
     .exit_code = kExitCarrierLost,
     .local_notice = "Carrier Lost... Aborting.",
     .log = LogLines::kOutcome,
     .marker = '!',
     .text = " - LOST CARRIER  - ",
     .with_caller = true,
     .hang_up = true},
    {.ending = Ending::kStopped,
     .exit_code = kExitStopped,
     .local_notice = "\r\nStopped by @ - aborting run.\r\n",
     .abort_notice = true,
     .log = LogLines::kAbort,
     .text = "Stopped by @",
     .with_caller = true,
     .hang_up = true},
    {.ending = Ending::kOutOfMemory,
     .exit_code = kExitFileMissing,
     .local_notice = "\r\nOut of memory - aborting run.\r\n",
     .abort_notice = true,
     .log = LogLines::kAbort,
     .text = "Out of memory"},
    // No call-back could be proven there: nothing is sent to a modem.
    {.ending = Ending::kLineWithoutCarrier,
     .exit_code = kExitNoFossil,
     .local_notice = "\r\n@ cannot report carrier: no call-back can be proven on it.\r\n",
     .abort_notice = true,
     .log = LogLines::kAbort,
     .text = "@ cannot report carrier"},
    // Before the caller is asked anything: nobody could be validated.
    {.ending = Ending::kNoPassword,
     .exit_code = kExitNoPassword,
     .local_notice = "\r\nNo password on file for @ - aborting run.\r\n",
     .abort_notice = true,
     .log = LogLines::kAbort,
     .text = "no password on file for @"},
    // The caller is still on line, and is told; DTR drops once more.
    {.ending = Ending::kLineNotHungUp,
     .exit_code = kExitLineNotHungUp,
     .local_notice = "\r\nThe line did not hang up - aborting run.\r\n",
     .abort_notice = true,
     .log = LogLines::kAbort,
     .text = "the line did not hang up (carrier stayed)",
     .with_caller = true,
     .hang_up = true},
}};

// The table is in the order of the endings, so an ending is its row's index.
constexpr bool InOrderOfTheEndings() {
  for (size_t i = 0; i < kEndings.size(); ++i) {
    if (kEndings[i].ending != static_cast<Ending>(i)) {
      return false;
    }
  }
  return true;
}
static_assert(InOrderOfTheEndings(), "every ending has its row, in the order of Ending");

// An ending that arises while another is carried out replaces it; this
// many in a row end the run with the last one's code, carried out or not.
constexpr int kMostNestedEndings = 4;

// `text` with every "@" replaced by `subject`.
std::string Fill(std::string_view text, const std::string& subject) {
  std::string filled;
  for (char c : text) {
    if (c == '@') {
      filled += subject;
    } else {
      filled += c;
    }
  }
  return filled;
}

// `text` broken between words into lines that fit the screen's 80 columns,
// each ended the way the local console starts a row: in DIRECT mode a line
// feed alone does (a carriage return would start another).
std::string WrappedForScreen(const Run& run, std::string_view text) {
  constexpr size_t kWidth = 79;  // a full row would start one more
  const std::string line_end = run.Config.Direct() ? "\n" : std::string(kCrLf);
  std::string wrapped, line;
  size_t start = 0;
  while (start < text.size()) {
    size_t blank = text.find(' ', start);
    if (blank == std::string_view::npos) {
      blank = text.size();
    }
    const std::string_view word = text.substr(start, blank - start);
    if (!line.empty() && line.size() + 1 + word.size() > kWidth) {
      wrapped += line + line_end;
      line.clear();
    }
    line += (line.empty() ? "" : " ") + std::string(word);
    start = blank + 1;
  }
  return wrapped + line + line_end;
}

void Notify(Run& run, const EndingRow& row, const RunEnded& ended) {
  if (!row.local_notice.empty()) {
    run.dialogue.ShowLocal(Fill(row.local_notice, ended.subject()));
    if (!ended.detail().empty()) {
      run.dialogue.ShowLocal(WrappedForScreen(run, ended.detail()));
    }
  }
  if (!row.caller_notice.empty()) {
    run.line.DrainOutput();
    run.dialogue.SendBothAndDrain(row.caller_notice);
  }
  if (row.abort_notice) {
    // The bell goes to the caller only.
    run.line.SendModem("\a");
    run.line.DrainOutput();
    run.dialogue.SendBothAndDrain(std::string(kCrLf) +
                                  "Tornelle is aborting... Please notify the Sysop." +
                                  std::string(kCrLf));
  }
}

// A line the log does not take costs only the line: the operator is told,
// once for lines that fail alike.
void WriteLog(Run& run, std::initializer_list<LogLine> lines) {
  std::string told;
  for (const LogLine& line : lines) {
    std::string error;
    if (!run.log.WriteLog(line, {run.ExitInfo.UserName(), run.Call.DialString}, &error) &&
        error != told) {
      run.dialogue.ShowLocal(LogLineNotWritten(error));
      told = error;
    }
  }
}

void Log(Run& run, const EndingRow& row, const RunEnded& ended) {
  switch (row.log) {
    case LogLines::kNone:
      return;
    case LogLines::kOutcome:
      WriteLog(run, {{row.marker, std::string(row.text), row.with_caller}});
      return;
    case LogLines::kAbort:
      WriteLog(run, {{'!', std::string(kAbortedTag), row.with_caller},
                     {' ', std::string(kErrorTag) + Fill(row.text, ended.subject()), false}});
      return;
  }
}

void SayGoodbye(Run& run, const EndingRow& row) {
  if (row.goodbye == nullptr) {
    return;
  }
  run.dialogue.ShowLocal(row.goodbye_notice);
  run.dialogue.ShowFile(run.Config.*row.goodbye);
}

// The operator keeps the screen as the run's last messages left it, also
// where DIRECT mode then clears the text area for the board.
void LeaveScreen(Run& run, const EndingRow& row) {
  if (row.farewell) {
    run.screen.image().ClearPage();
    run.dialogue.ShowLocal(std::string(kCrLf) + "Thanks for using Tornelle." + std::string(kCrLf) +
                           std::string(kCrLf));
  }
  run.Platform.display.Leave(run.screen.image());
  if (!row.farewell && run.Config.Direct()) {
    run.screen.image().ClearTextArea();
  }
}

int CarryOut(Run& run, const RunEnded& ended) {
  const EndingRow& row = RowOf(ended.ending());
  Notify(run, row, ended);
  if (row.port_first) {
    run.line.ClosePort();
  }
  Log(run, row, ended);
  SayGoodbye(run, row);
  if (row.hang_up) {
    run.line.HangUp();
  }
  run.line.ClosePort();
  WaitSeconds(run.Platform.clock, row.pause_seconds);
  LeaveScreen(run, row);
  run.duplicates.Close();
  run.Platform.display.PresentNow(run.screen.image());
  return row.exit_code;
}

}  // namespace

const EndingRow& RowOf(Ending ending) { return kEndings.at(static_cast<size_t>(ending)); }

std::span<const EndingRow> EndingRows() { return kEndings; }

int CarryOutEnding(Run& run, const RunEnded& ended) {
  RunEnded current = ended;
  for (int nested = 1;; ++nested) {
    try {
      return CarryOut(run, current);
    } catch (const RunEnded& arisen) {
      current = arisen;
    } catch (const std::bad_alloc&) {
      current = RunEnded(Ending::kOutOfMemory);
    }
    if (nested >= kMostNestedEndings) {
      return RowOf(current.ending()).exit_code;
    }
  }
}

}  // namespace tornelle
