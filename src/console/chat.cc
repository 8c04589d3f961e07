#include "console/chat.h"

#include "console/hot_key_frame.h"
#include "console/status_screen.h"
#include "port/line.h"
#include "support/timing.h"
#include "terminal/dialogue.h"
#include "terminal/local_keys.h"

namespace tornelle {
namespace {

constexpr uint8_t kEscape = 27;
constexpr uint8_t kCarriageReturn = 13;

// A second's pause that a key on the local keyboard ends early.
void PauseForKey(Run& run) {
  MonoTime end = run.Platform.clock.Now() + std::chrono::seconds(1);
  while (run.Platform.clock.Now() < end && !KeyboardPeek(run.Platform.keyboard)) {
    run.waiter.WaitPass(end);
  }
}

// The next key of either side: the local keyboard first, then the
// caller's. Local keys that arrive together (typed fast, pasted) each
// count, in their order.
uint8_t NextChatKey(Run& run) {
  for (;;) {
    run.line.CheckCarrier();
    if (KeyboardPeek(run.Platform.keyboard)) {
      return KeyboardRead(run.Platform.keyboard).code;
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
    run.dialogue.ShowLocal(crlf + "Talking to yourself again??" + crlf);
    PauseForKey(run);
    return;
  }
  SaveCursor(run);
  run.screen.image().SetActivePage(1);
  run.screen.image().SetVisiblePage(1);
  run.screen.image().ClearPage();
  run.screen.image().SetCursorVisible(true);
  run.dialogue.ShowLocal(crlf + "Press <ESC> to exit chat mode!" + crlf);
  run.dialogue.SendBoth(crlf + "Here's " + run.Config.SYSOPNAME + crlf);
  run.line.DrainOutput();
  for (;;) {
    uint8_t key = NextChatKey(run);
    run.line.SendModem(std::string(1, static_cast<char>(key)));
    if (key == kCarriageReturn) {
      run.dialogue.ShowLocal(crlf);
    } else {
      run.dialogue.EchoKey(std::string(1, static_cast<char>(key)));
    }
    if (key == kEscape) {
      break;
    }
  }
  FlushKeyboard(run.Platform.keyboard);
  run.dialogue.SendBoth("\f" + crlf + crlf +
                        "Returning you to Tornelle - Hit <ENTER> to continue!" + crlf);
  run.line.DrainOutput();
  RestoreScreen(run);
}

}  // namespace tornelle
