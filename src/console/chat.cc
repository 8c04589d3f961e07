#include "console/chat.h"

#include "console/hot_key_frame.h"
#include "console/status_screen.h"
#include "port/line.h"
#include "support/timing.h"
#include "terminal/local_keys.h"
#include "terminal/output.h"

namespace tornelle {
namespace {

constexpr uint8_t kEscape = 27;
constexpr uint8_t kCarriageReturn = 13;

// A second's pause that a key on the local keyboard ends early.
void PauseForKey(Run& run) {
  MonoTime end = run.Platform.clock.Now() + std::chrono::seconds(1);
  while (run.Platform.clock.Now() < end && !KeyboardPeek(run)) {
    run.waiter.WaitPass(end);
  }
}

// The next key of either side: the local keyboard first, then the
// caller's. Local keys that arrive together (typed fast, pasted) each
// count, in their order.
uint8_t NextChatKey(Run& run) {
  for (;;) {
    run.line.CheckCarrier();
    if (KeyboardPeek(run)) {
      return KeyboardRead(run).code;
    }
    if (run.line.PeekChar() != -1) {
      return run.line.ReceiveChar();
    }
    run.waiter.WaitPass(run.Platform.clock.Now() + std::chrono::seconds(1));
  }
}

}  // namespace

void OperatorChat(Run& run) {
  HotKeyFrame frame(run);
  const std::string crlf(kCrLf);
  if (!run.line.RemoteCaller()) {
    ShowLocal(run, crlf + "Talking to yourself again??" + crlf);
    PauseForKey(run);
    return;
  }
  SaveCursor(run);
  run.Screen.SetActivePage(1);
  run.Screen.SetVisiblePage(1);
  run.Screen.ClearPage();
  run.Screen.SetCursorVisible(true);
  ShowLocal(run, crlf + "Press <ESC> to exit chat mode!" + crlf);
  SendBoth(run, crlf + "Here's " + run.Config.SYSOPNAME + crlf);
  run.line.DrainOutput();
  for (;;) {
    uint8_t key = NextChatKey(run);
    run.line.SendModem(std::string(1, static_cast<char>(key)));
    if (key == kCarriageReturn) {
      ShowLocal(run, crlf);
    } else {
      EchoKey(run, std::string(1, static_cast<char>(key)));
    }
    if (key == kEscape) {
      break;
    }
  }
  FlushKeyboard(run.Platform.keyboard);
  SendBoth(run, "\f" + crlf + crlf + "Returning you to Tornelle - Hit <ENTER> to continue!" + crlf);
  run.line.DrainOutput();
  RestoreScreen(run);
}

}  // namespace tornelle
