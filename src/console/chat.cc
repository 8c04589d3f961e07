// The F1 handler: the operator's chat with the caller, on the second display
// page.
#include "console/hot_key_frame.h"
#include "console/hot_keys.h"
#include "run/door_texts.h"
#include "support/timing.h"
#include "terminal/local_keys.h"

namespace tornelle {
namespace {

constexpr uint8_t kEscape = 27;
constexpr uint8_t kCarriageReturn = 13;

}  // namespace

// A second's pause that a key on the local keyboard ends early.
void HotKeys::PauseForKey() {
  Clock& clock = platform_.clock;
  MonoTime end = clock.Now() + std::chrono::seconds(1);
  while (clock.Now() < end && !KeyboardPeek(platform_.keyboard)) {
    waiter_.WaitPass(end);
  }
}

// The next key of either side: the local keyboard first, then the
// caller's. Local keys that arrive together (typed fast, pasted) each
// count, in their order.
uint8_t HotKeys::NextChatKey() {
  for (;;) {
    line_.CheckCarrier();
    if (KeyboardPeek(platform_.keyboard)) {
      return KeyboardRead(platform_.keyboard).code;
    }
    if (line_.PeekChar() != -1) {
      return line_.ReceiveChar();
    }
    waiter_.WaitPass(platform_.clock.Now() + std::chrono::seconds(1));
  }
}

void HotKeys::OperatorChat() {
  Frame frame(dialogue_, screen_, config_);
  const std::string crlf(kCrLf);
  if (!line_.RemoteCaller()) {
    dialogue_.ShowLocal(crlf + "Talking to yourself again??" + crlf);
    PauseForKey();
    return;
  }
  Screen& screen = screen_.image();
  screen.SetActivePage(1);
  screen.SetVisiblePage(1);
  screen.ClearPage();
  screen.SetCursorVisible(true);
  dialogue_.ShowLocal(crlf + "Press <ESC> to exit chat mode!" + crlf);
  dialogue_.SendBoth(crlf + "Here's " + config_.SYSOPNAME + crlf);
  line_.DrainOutput();
  for (;;) {
    uint8_t key = NextChatKey();
    line_.SendModem(std::string(1, static_cast<char>(key)));
    if (key == kCarriageReturn) {
      dialogue_.ShowLocal(crlf);
    } else {
      dialogue_.EchoKey(std::string(1, static_cast<char>(key)));
    }
    if (key == kEscape) {
      break;
    }
  }
  FlushKeyboard(platform_.keyboard);
  dialogue_.SendBoth("\f" + crlf + crlf + "Returning you to Tornelle - Hit <ENTER> to continue!" +
                     crlf);
  line_.DrainOutput();
  status_.RestoreScreen();
}

}  // namespace tornelle
