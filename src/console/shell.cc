// The F2 handler: the operator's command interpreter, found once at start-up
// in the environment, run on the second display page with the terminal
// handed over, and the door's screen put back afterwards.
#include "console/hot_key_frame.h"
#include "console/hot_keys.h"
#include "run/door_texts.h"
#include "support/text.h"
#include "support/timing.h"

namespace tornelle {
namespace {

constexpr int kEnvironmentStringsLooked = 100;

// The value of the first environment string whose name matches `name`
// (compared in upper case), or nothing.
std::optional<std::string> Lookup(const std::vector<std::string>& environment,
                                  std::string_view name) {
  int looked = 0;
  for (const std::string& entry : environment) {
    if (++looked > kEnvironmentStringsLooked) {
      break;
    }
    std::string upper = entry;
    UpperCase(upper);
    if (upper.compare(0, name.size(), name) == 0) {
      return entry.substr(name.size());
    }
  }
  return std::nullopt;
}

std::string WithoutChar(std::string text, char ch) {
  text.resize(RemoveChar(text, std::string_view(&ch, 1)));
  return text;
}

}  // namespace

// Printed on the console whatever DISPLAY says: the shell page is plain text.
void HotKeys::WriteOnPage(std::string_view text) {
  for (char c : text) {
    screen_.image().ConsoleWrite(static_cast<uint8_t>(c));
  }
}

void HotKeys::PrintOnConsole(std::string_view text) {
  WriteOnPage(text);
  platform_.display.Stream(text);
}

void HotKeys::FindCommandInterpreter() {
  std::vector<std::string> environment = platform_.system.Environment();
  if (auto comspec = Lookup(environment, "COMSPEC")) {
    // The path keeps its case: Linux file names are case-sensitive.
    shell_command_ = WithoutChar(WithoutChar(*comspec, ' '), '=');
    return;
  }
  if (auto shell = Lookup(environment, "SHELL=")) {
    shell_command_ = *shell;
    return;
  }
  shell_command_ = "/bin/sh";
}

void HotKeys::DosShell() {
  Frame frame(dialogue_, screen_, config_);
  Screen& screen = screen_.image();
  screen.SetActivePage(1);
  screen.SetVisiblePage(1);
  screen.ClearPage();
  const std::string crlf(kCrLf);
  const std::string how_to_return =
      crlf + "Type  EXIT\x11\xBE  to return to Tornelle!" + crlf + crlf;
  WriteOnPage(how_to_return);

  Display& display = platform_.display;
  std::string error;
  display.Suspend();
  // Streamed once the terminal is handed over, so that it stays on the
  // screen the shell writes to, above its first prompt.
  display.Stream(how_to_return);
  bool started = platform_.system.RunShell(shell_command_, &error);
  display.Resume();
  if (!started) {
    PrintOnConsole("Could not start " + shell_command_ + ": " + error + crlf);
    display.Present(screen);
    WaitSeconds(platform_.clock, 2);
  }
  FlushKeyboard(platform_.keyboard);
  status_.RestoreScreen();
}

}  // namespace tornelle
