#include "console/shell.h"

#include "console/hot_key_frame.h"
#include "console/status_screen.h"
#include "support/text.h"
#include "support/timing.h"
#include "terminal/dialogue.h"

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

// Printed on the console whatever DISPLAY says: the shell page is plain text.
void WriteOnPage(Run& run, std::string_view text) {
  for (char c : text) {
    run.screen.image().ConsoleWrite(static_cast<uint8_t>(c));
  }
}

void PrintOnConsole(Run& run, std::string_view text) {
  WriteOnPage(run, text);
  run.Platform.display.Stream(text);
}

}  // namespace

void FindCommandInterpreter(Run& run) {
  std::vector<std::string> environment = run.Platform.system.Environment();
  if (auto comspec = Lookup(environment, "COMSPEC")) {
    // The path keeps its case: Linux file names are case-sensitive.
    run.ShellCommand = WithoutChar(WithoutChar(*comspec, ' '), '=');
    return;
  }
  if (auto shell = Lookup(environment, "SHELL=")) {
    run.ShellCommand = *shell;
    return;
  }
  run.ShellCommand = "/bin/sh";
}

void DosShell(Run& run) {
  HotKeyFrame frame(run);
  SaveCursor(run);
  run.screen.image().SetActivePage(1);
  run.screen.image().SetVisiblePage(1);
  run.screen.image().ClearPage();
  const std::string crlf(kCrLf);
  const std::string how_to_return =
      crlf + "Type  EXIT\x11\xBE  to return to Tornelle!" + crlf + crlf;
  WriteOnPage(run, how_to_return);

  std::string error;
  run.Platform.display.Suspend();
  // Streamed once the terminal is handed over, so that it stays on the
  // screen the shell writes to, above its first prompt.
  run.Platform.display.Stream(how_to_return);
  bool started = run.Platform.system.RunShell(run.ShellCommand, &error);
  run.Platform.display.Resume();
  if (!started) {
    PrintOnConsole(run, "Could not start " + run.ShellCommand + ": " + error + crlf);
    run.Platform.display.Present(run.screen.image());
    WaitSeconds(run.Platform.clock, 2);
  }
  FlushKeyboard(run.Platform.keyboard);
  RestoreScreen(run);
}

}  // namespace tornelle
