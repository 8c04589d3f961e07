// The local status screen the operator watches: a framed title window at
// the top, the running text in rows 5-23, and two status lines at the
// bottom with the caller, the connect rate, the hot-key legend and marks
// for the updates the configuration asks for. The full layout exists only
// with DISPLAY "DIRECT"; otherwise the same texts are printed as ordinary
// lines that scroll away with the conversation.
#ifndef TORNELLE_CONSOLE_STATUS_SCREEN_H_
#define TORNELLE_CONSOLE_STATUS_SCREEN_H_

#include <string>
#include <string_view>

#include "log/activity_log.h"
#include "platform/display.h"
#include "run/door_config.h"
#include "run/exit_info.h"
#include "terminal/dialogue.h"
#include "terminal/local_screen.h"

namespace tornelle {

/// The second title line.
inline constexpr std::string_view kSecondTitleLine = " RemoteAccess Version ";
/// The status template above the update marks.
inline constexpr std::string_view kStatusTemplate = "Upd: S T F P L ";
/// The hot-key legend that opens the second status line.
inline constexpr std::string_view kHotKeyLegend = " <F1>Chat <F2>DOS     ";

/// " Tornelle; " and the version: the first title line, and the last line
/// the caller gets.
std::string BannerLine();

class StatusScreen {
 public:
  /// Draws on `screen` (and through `dialogue`, without DIRECT) for the
  /// `caller` of the drop file, as `config` says; `display` shows it and
  /// `log` has its header composed with the title.
  StatusScreen(LocalScreen& screen, Dialogue& dialogue, Display& display, ActivityLog& log,
               const DoorConfig& config, const ExitInfoRecord& caller)
      : screen_(screen),
        dialogue_(dialogue),
        display_(display),
        log_(log),
        config_(config),
        caller_(caller) {}
  StatusScreen(const StatusScreen&) = delete;
  StatusScreen& operator=(const StatusScreen&) = delete;

  /// Clears the screen, composes the log header, and draws the title: the
  /// window and its two lines (DIRECT, which also confines running text to
  /// rows 5-23), or the two lines through ShowLocal.
  void DrawTitle();
  /// Sets the update marks from the configuration and shows the two status
  /// lines: at rows 24 and 25 (DIRECT, the cursor stays), or between two
  /// lines of dashes through ShowLocal.
  void ShowStatusLines();
  /// The two status lines as shown, after the marks are set.
  std::string FirstStatusLine() const;
  std::string SecondStatusLine() const;
  /// Brings the screen back after the chat or the command interpreter: page 0
  /// again, and the text area and saved cursor (DIRECT) or the title and
  /// status lines printed anew; a line input in progress starts its time
  /// limit again.
  void RestoreScreen();
  /// DIRECT only: blanks the running-text rows and puts the cursor at their top.
  void ClearTextArea();
  /// DIRECT only: "Phone: " and the chosen number at row 25, column 36.
  void ShowPhoneField(std::string_view number);

 private:
  void SetUpdateMarks();

  LocalScreen& screen_;
  Dialogue& dialogue_;
  Display& display_;
  ActivityLog& log_;
  const DoorConfig& config_;
  const ExitInfoRecord& caller_;
};

}  // namespace tornelle

#endif  // TORNELLE_CONSOLE_STATUS_SCREEN_H_
