#include "console/status_screen.h"

#include <string>

#include "run/door_texts.h"
#include "support/video.h"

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

// `position` counts from 1, as columns under kStatusTemplate: S is 6, T 8, F 10, P 12 and L 14.
// The resize to the template's 15 characters comes first so that the index is valid even for an
// empty string.
void SetMark(std::string& marks, int position, char mark) {
  marks.resize(kStatusTemplate.size(), ' ');
  marks[position - 1] = mark;
}

}  // namespace

std::string BannerLine() { return " Tornelle; " + std::string(kVersionText); }

void StatusScreen::SetUpdateMarks() {
  const DoorConfig& config = config_;
  std::string marks = screen_.UpdateMarks();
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
  screen_.SetUpdateMarks(marks);
}

void StatusScreen::DrawTitle() {
  Screen& screen = screen_.image();
  screen.ClearPage();
  // From here on the local screen is the door's: the terminal shows it.
  display_.PresentNow(screen);
  log_.ComposeLogHeader();
  const DoorConfig& config = config_;
  if (config.Direct()) {
    DrawWindow(screen, 2, 2, 78, 3, "", config.WINDOWFRAME, 0, config.WINDOWFOREGROUND,
               config.WINDOWBACKGROUND, kProgramPage);
    screen_.SetTextAttribute(MakeAttribute(config.FOREGROUND, config.BACKGROUND));
    const uint8_t attribute = screen_.TextAttribute();
    PutText(screen, BannerLine(), 2, 2, attribute, kProgramPage);
    PutText(screen, kSecondTitleLine, 3, 2, attribute, kProgramPage);
    screen.SetTextArea(kTextTop, kTextBottom);
    return;
  }
  dialogue_.ShowLocal(BannerLine() + " " + std::string(kCrLf));
  dialogue_.ShowLocal(std::string(kSecondTitleLine) + " " + std::string(kCrLf));
}

std::string StatusScreen::FirstStatusLine() const {
  std::string names = " ";
  names += caller_.UserName() + "  " + caller_.Location() + "   ";
  return PadToTemplate(names) + std::string(kStatusTemplate);
}

std::string StatusScreen::SecondStatusLine() const {
  return PadToTemplate(std::string(kHotKeyLegend) + " Baud:" + " " +
                       std::to_string(caller_.BaudRate()) + "  ") +
         screen_.UpdateMarks();
}

void StatusScreen::ShowStatusLines() {
  SetUpdateMarks();
  const std::string first = FirstStatusLine();
  const std::string second = SecondStatusLine();
  if (config_.Direct()) {
    PutText(screen_.image(), first, kFirstStatusRow, 1, screen_.TextAttribute(), kProgramPage);
    PutText(screen_.image(), second, kSecondStatusRow, 1, screen_.TextAttribute(), kProgramPage);
    return;
  }
  const std::string dashes(80, '-');
  dialogue_.ShowLocal(dashes);
  // The first line is the caller's name and location, quoted whole: the
  // template after them holds no control code.
  dialogue_.ShowLocal(Quoted{first} + kCrLf);
  dialogue_.ShowLocal(second + std::string(kCrLf));
  dialogue_.ShowLocal(dashes + std::string(kCrLf));
}

void StatusScreen::RestoreScreen() {
  Screen& screen = screen_.image();
  screen.SetActivePage(kProgramPage);
  screen.SetVisiblePage(kProgramPage);
  if (config_.Direct()) {
    screen.SetTextArea(kTextTop, kTextBottom);
    screen_.RestoreCursor();
    screen.SetCursorVisible(true);
  } else {
    screen.ClearPage();
    DrawTitle();
    ShowStatusLines();
  }
  dialogue_.RestartTimeLimit();
}

void StatusScreen::ClearTextArea() {
  if (!config_.Direct()) {
    return;
  }
  screen_.image().SetTextArea(kTextTop, kTextBottom);
  screen_.image().ClearTextArea();
}

void StatusScreen::ShowPhoneField(std::string_view number) {
  if (!config_.Direct()) {
    return;
  }
  PutText(screen_.image(), "Phone: " + std::string(number), kSecondStatusRow, kPhoneFieldColumn,
          screen_.TextAttribute(), kProgramPage);
}

}  // namespace tornelle
