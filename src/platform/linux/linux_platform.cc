#include "platform/linux/linux_platform.h"

#include <unistd.h>

#include <optional>

#include "platform/linux/display_curses.h"
#include "platform/linux/display_stream.h"
#include "platform/linux/keyboard_stream.h"
#include "platform/linux/keyboard_terminal.h"
#include "platform/linux/keyboard_tty.h"
#include "platform/model/cp437.h"
#include "platform/model/terminal_keys.h"

namespace tornelle {

namespace {

// An operator at a terminal the screen cannot be drawn on learns why, once,
// that plain text follows and, typing on it, which keys stand for F1 and F2.
// Nobody reads a pipe or a file that way.
void SayPlainText(Display& plain, const std::string& why, bool typed_on) {
  if (isatty(STDOUT_FILENO)) {
    plain.Stream("Tornelle: " + why + "; plain text follows.\r\n" +
                 (typed_on ? std::string("Tornelle: ") + kHotKeyFallbackText + ".\r\n" : ""));
  }
}

}  // namespace

// The local display and keyboard, opened on first use and switched off for
// good when the serial line takes the terminal. Text shown before the
// display opens goes to stdout as it is, through the same stream a display
// without a terminal then goes on with.
class LocalConsole : public Display, public Keyboard {
 public:
  explicit LocalConsole(RealClock& clock) : clock_(clock) {}

  /// From now on nothing is drawn or read locally.
  void SwitchOff() {
    off_ = true;
    watch_.reset();
    tty_keys_ = nullptr;
    keyboard_.reset();
    display_.reset();
    plain_.reset();
  }
  /// Draws what the last Present put off (before the door blocks).
  void FlushPending() {
    if (display_ && last_screen_ != nullptr && !TerminalGone()) {
      display_->PresentNow(*last_screen_);
    }
  }

  bool IsTerminal() const override { return display_ && display_->IsTerminal(); }
  void Stream(std::string_view bytes) override { StreamTo(&Display::Stream, bytes); }
  void StreamGlyphs(std::string_view bytes) override { StreamTo(&Display::StreamGlyphs, bytes); }
  void Present(const Screen& screen) override {
    if (!Open() || TerminalGone()) {
      return;
    }
    last_screen_ = &screen;
    display_->Present(screen);
  }
  void PresentNow(const Screen& screen) override {
    if (!Open() || TerminalGone()) {
      return;
    }
    last_screen_ = &screen;
    display_->PresentNow(screen);
  }
  void Suspend() override {
    if (display_) {
      display_->Suspend();
    }
    if (tty_keys_ != nullptr) {
      tty_keys_->Suspend();
    }
  }
  void Resume() override {
    if (tty_keys_ != nullptr) {
      tty_keys_->Resume();
    }
    if (display_) {
      display_->Resume();
    }
  }
  void Leave(const Screen& screen) override {
    // A display not opened yet is not opened now: what was shown is on the
    // terminal as plain text already.
    leaving_ = true;
    if (display_) {
      display_->Leave(screen);
    }
  }

  std::optional<Key> Peek() override {
    if (!Open()) {
      return std::nullopt;
    }
    return keyboard_->Peek();
  }
  Key Read() override { return Open() ? keyboard_->Read() : Key{}; }
  bool Ended() override { return off_ || (Open() && keyboard_->Ended()); }
  bool HungUp() override { return keyboard_ && keyboard_->HungUp(); }

 private:
  // Local output through `stream` of the display, or before the screen is
  // drawn of the plain stream that reaches the terminal at once.
  void StreamTo(void (Display::*stream)(std::string_view), std::string_view bytes) {
    if (off_) {
      return;
    }
    if (display_) {
      (display_.get()->*stream)(bytes);
      return;
    }
    if (!plain_) {
      plain_ = std::make_unique<StreamDisplay>(STDOUT_FILENO, &clock_);
    }
    (plain_.get()->*stream)(bytes);
    plain_->Flush();
  }

  // The terminal the screen was drawn on has hung up: nothing is drawn any
  // more (a plain stream finds out by itself, and may be a pipe that
  // goes on).
  bool TerminalGone() { return display_->IsTerminal() && keyboard_->HungUp(); }

  // Opens the display and keyboard once; false when the console is off.
  bool Open() {
    if (off_) {
      return false;
    }
    if (display_) {
      return true;
    }
    if (leaving_) {
      return false;
    }
    std::string error;
    if (auto curses = CursesDisplay::Open(&error)) {
      plain_.reset();  // flushed as far as the terminal takes it
      auto keyboard = std::make_unique<TerminalKeyboard>(*curses);
      watch_.emplace(&clock_, keyboard.get());
      keyboard_ = std::move(keyboard);
      display_ = std::move(curses);
    } else {
      OpenPlainKeyboard();
      display_ =
          plain_ ? std::move(plain_) : std::make_unique<StreamDisplay>(STDOUT_FILENO, &clock_);
      SayPlainText(*display_, error, tty_keys_ != nullptr);
    }
    return true;
  }

  // Keys typed on a terminal curses does not drive, or the bytes of a
  // stdin that is none.
  void OpenPlainKeyboard() {
    if (auto typed = TtyKeyboard::Open(STDIN_FILENO)) {
      tty_keys_ = typed.get();
      watch_.emplace(&clock_, typed.get());
      keyboard_ = std::move(typed);
      return;
    }
    auto keyboard = std::make_unique<StreamKeyboard>(STDIN_FILENO);
    watch_.emplace(&clock_, keyboard.get());
    keyboard_ = std::move(keyboard);
  }

  RealClock& clock_;
  bool off_ = false;
  bool leaving_ = false;
  std::unique_ptr<Display> display_;
  std::unique_ptr<StreamDisplay> plain_;
  std::unique_ptr<Keyboard> keyboard_;
  TtyKeyboard* tty_keys_ = nullptr;  // keyboard_, when it is one
  std::optional<PollRegistration> watch_;
  const Screen* last_screen_ = nullptr;
};

// The real clock, drawing the screen before every pause and wait, so the
// operator never looks at a stale screen while the door sits still.
class DrawingClock : public Clock {
 public:
  DrawingClock(RealClock& clock, LocalConsole& console) : clock_(clock), console_(console) {}
  MonoTime Now() override { return clock_.Now(); }
  LocalTime Local() override { return clock_.Local(); }
  void SleepUntil(MonoTime until) override {
    console_.FlushPending();
    clock_.SleepUntil(until);
  }
  void WaitForActivity(MonoTime deadline) override {
    console_.FlushPending();
    clock_.WaitForActivity(deadline);
  }

 private:
  RealClock& clock_;
  LocalConsole& console_;
};

LinuxPlatform::LinuxPlatform()
    : console_(std::make_unique<LocalConsole>(real_clock_)),
      clock_(std::make_unique<DrawingClock>(real_clock_, *console_)) {
  platform_ =
      std::make_unique<Platform>(Platform{*clock_, files_, ports_, *console_, *console_, system_,
                                          [console = console_.get()] { console->SwitchOff(); }});
}

LinuxPlatform::~LinuxPlatform() = default;

}  // namespace tornelle
