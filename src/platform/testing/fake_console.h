// The keyboard, display and system of the board's console, for tests: keys
// are scripted on the virtual clock, the local stream is recorded, and the
// command interpreter's runs are recorded instead of made; stop requests are
// queued by the test.
#ifndef TORNELLE_PLATFORM_TESTING_FAKE_CONSOLE_H_
#define TORNELLE_PLATFORM_TESTING_FAKE_CONSOLE_H_

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/model/screen.h"
#include "platform/system.h"
#include "platform/testing/virtual_clock.h"

namespace tornelle {

class FakeKeyboard : public Keyboard {
 public:
  explicit FakeKeyboard(VirtualClock& clock) : clock_(clock) {}
  /// A key pressed now.
  void Press(Key key) { keys_.push_back(key); }
  /// A key pressed at `at`.
  void PressAt(MonoTime at, Key key);
  /// Every byte of `text` typed as a key at `at`.
  void TypeAt(MonoTime at, std::string_view text);
  /// From now on no key can arrive again.
  void End() { ended_ = true; }
  /// The terminal hangs up: no key arrives again, and nobody is there.
  void HangUp() { ended_ = hung_up_ = true; }

  std::optional<Key> Peek() override;
  Key Read() override;
  bool Ended() override { return ended_ && keys_.empty(); }
  bool HungUp() override { return hung_up_; }
  /// Keys pressed and not yet taken.
  size_t waiting() const { return keys_.size(); }

 private:
  VirtualClock& clock_;
  std::deque<Key> keys_;
  bool ended_ = false;
  bool hung_up_ = false;
};

class FakeDisplay : public Display {
 public:
  bool IsTerminal() const override { return terminal; }
  void Stream(std::string_view bytes) override;
  void StreamGlyphs(std::string_view bytes) override;
  void Present(const Screen&) override { ++presents; }
  void Suspend() override { ++suspends; }
  void Resume() override { ++resumes; }
  void Leave(const Screen& screen) override { left = screen.TextDump(screen.visible_page()); }

  bool terminal = false;
  /// Everything streamed, in code page 437.
  std::string stream;
  /// Everything streamed as stdout gets it without a terminal: UTF-8, with
  /// the control codes of StreamGlyphs pieces as their glyphs.
  std::string utf8;
  /// Called with every piece of the local stream as it is written.
  std::function<void(std::string_view)> on_stream;
  int presents = 0;
  int suspends = 0;
  int resumes = 0;
  /// The visible page's text (Screen::TextDump) the run left the display with.
  std::string left;
};

class FakeSystem : public System {
 public:
  std::vector<std::string> Environment() override { return environment; }
  bool RunShell(const std::string& command, std::string* error) override;
  std::optional<StopRequest> TakeStopRequest() override;

  std::vector<std::string> environment;
  /// Commands run, in order.
  std::vector<std::string> shells;
  /// When set, RunShell fails with this reason.
  std::string refuse;
  /// Runs inside RunShell, as what the operator does in the shell.
  std::function<void()> during_shell;
  /// Stop requests that arrived and were not taken yet, oldest first.
  std::deque<StopRequest> stops;
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_TESTING_FAKE_CONSOLE_H_
