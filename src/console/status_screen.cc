#include "console/status_screen.h"

#include <string>

#include "log/activity_log.h"
#include "support/video.h"
#include "terminal/dialogue.h"

namespace tornelle {
namespace {

constexpr int kProgramPage = 0;
constexpr int kTextTop = 5;
constexpr int kTextBottom = 23;
constexpr int kFirstStatusRow = 24;
constexpr int kSecondStatusRow = 25;
constexpr int kPhoneFieldColumn = 36;
/// The status template and the marks start at column 64.
constexpr size_t kStatusTextWidth = 63;
constexpr char kMark = '\xFE';

/// Blanks up to the template's column; a longer text is cut there so that
/// the template keeps its place.
std::string PadToTemplate(std::string text) {
  text.resize(kStatusTextWidth, ' ');
  return text;
}

void SetMark(std::string& marks, int position, char mark) {
  marks.resize(kStatusTemplate.size(), ' ');
  marks[position - 1] = mark;
}

void SetUpdateMarks(Run& run) {
  const DoorConfig& config = run.Config;
  std::string marks = run.screen.UpdateMarks();
  if (config.SecLevelGiven) {
    SetMark(marks, 2, kMark);
    SetMark(marks, 6, kMark);
  }
  if (config.TimeLimitGiven) {
    SetMark(marks, 8, kMark);
  }
  if (config.FlagsGiven) {
    SetMark(marks, 10, kMark);
  }
  if (config.EditAllowed && !config.EDITPHONE.empty()) {
    SetMark(marks, 12, config.EDITPHONE[0]);
  }
  if (config.LONGDISTANCE == "LDCALL") {
    SetMark(marks, 14, kMark);
  }
  if (config.LdStartGiven) {
    SetMark(marks, 14, 's');
  }
  run.screen.SetUpdateMarks(marks);
}

}  // namespace

void DrawTitle(Run& run) {
  Screen& screen = run.screen.image();
  screen.ClearPage();
  // From here on the local screen is the door's: the terminal shows it.
  run.Platform.display.PresentNow(screen);
  run.BannerLine = " Tornelle; " + std::string(kVersionText);
  run.log.ComposeLogHeader();
  const DoorConfig& config = run.Config;
  if (config.Direct()) {
    DrawWindow(screen, 2, 2, 78, 3, "", config.WINDOWFRAME, 0, config.WINDOWFOREGROUND,
               config.WINDOWBACKGROUND, kProgramPage);
    run.screen.SetTextAttribute(MakeAttribute(config.FOREGROUND, config.BACKGROUND));
    const uint8_t attribute = run.screen.TextAttribute();
    PutText(screen, run.BannerLine, 2, 2, attribute, kProgramPage);
    PutText(screen, kSecondTitleLine, 3, 2, attribute, kProgramPage);
    screen.SetTextArea(kTextTop, kTextBottom);
    return;
  }
  run.dialogue.ShowLocal(run.BannerLine + " " + std::string(kCrLf));
  run.dialogue.ShowLocal(std::string(kSecondTitleLine) + " " + std::string(kCrLf));
}

std::string FirstStatusLine(const Run& run) {
  std::string names = " ";
  names += run.ExitInfo.UserName() + "  " + run.ExitInfo.Location() + "   ";
  return PadToTemplate(names) + std::string(kStatusTemplate);
}

std::string SecondStatusLine(const Run& run) {
  return PadToTemplate(std::string(kHotKeyLegend) + " Baud:" + " " +
                       std::to_string(run.ExitInfo.BaudRate()) + "  ") +
         run.screen.UpdateMarks();
}

void ShowStatusLines(Run& run) {
  SetUpdateMarks(run);
  const std::string first = FirstStatusLine(run);
  const std::string second = SecondStatusLine(run);
  if (run.Config.Direct()) {
    PutText(run.screen.image(), first, kFirstStatusRow, 1, run.screen.TextAttribute(),
            kProgramPage);
    PutText(run.screen.image(), second, kSecondStatusRow, 1, run.screen.TextAttribute(),
            kProgramPage);
    return;
  }
  const std::string dashes(80, '-');
  run.dialogue.ShowLocal(dashes);
  // The first line is the caller's name and location, quoted whole: the
  // template after them holds no control code.
  run.dialogue.ShowLocal(Quoted{first} + kCrLf);
  run.dialogue.ShowLocal(second + std::string(kCrLf));
  run.dialogue.ShowLocal(dashes + std::string(kCrLf));
}

void RestoreScreen(Run& run) {
  Screen& screen = run.screen.image();
  screen.SetActivePage(kProgramPage);
  screen.SetVisiblePage(kProgramPage);
  if (run.Config.Direct()) {
    screen.SetTextArea(kTextTop, kTextBottom);
    run.screen.RestoreCursor();
    screen.SetCursorVisible(true);
  } else {
    screen.ClearPage();
    DrawTitle(run);
    ShowStatusLines(run);
  }
  run.dialogue.RestartTimeLimit();
}

void ClearTextArea(Run& run) {
  if (!run.Config.Direct()) {
    return;
  }
  run.screen.image().SetTextArea(kTextTop, kTextBottom);
  run.screen.image().ClearTextArea();
}

void ShowPhoneField(Run& run, std::string_view number) {
  if (!run.Config.Direct()) {
    return;
  }
  PutText(run.screen.image(), "Phone: " + std::string(number), kSecondStatusRow, kPhoneFieldColumn,
          run.screen.TextAttribute(), kProgramPage);
}

}  // namespace tornelle
