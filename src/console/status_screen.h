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

#include "session/run.h"

namespace tornelle {

/// The second title line.
inline constexpr std::string_view kSecondTitleLine = " RemoteAccess Version ";
/// The status template above the update marks.
inline constexpr std::string_view kStatusTemplate = "Upd: S T F P L ";
/// The hot-key legend that opens the second status line.
inline constexpr std::string_view kHotKeyLegend = " <F1>Chat <F2>DOS     ";

/// Clears the screen, composes BannerLine and the log header, and draws the
/// title: the window and its two lines (DIRECT, which also confines running
/// text to rows 5-23), or the two lines through ShowLocal.
void DrawTitle(Run& run);

/// Sets the update marks from the configuration and shows the two status
/// lines: at rows 24 and 25 (DIRECT, the cursor stays), or between two
/// lines of dashes through ShowLocal.
void ShowStatusLines(Run& run);

/// The two status lines as shown, after the marks are set (for tests and
/// for ShowStatusLines).
std::string FirstStatusLine(const Run& run);
std::string SecondStatusLine(const Run& run);

/// Brings the screen back after the chat or the command interpreter: page 0
/// again, and the text area and saved cursor (DIRECT) or the title and
/// status lines printed anew; a line input in progress starts its time
/// limit again.
void RestoreScreen(Run& run);

/// DIRECT only: blanks the running-text rows and puts the cursor at their top.
void ClearTextArea(Run& run);

/// DIRECT only: "Phone: " and the chosen number at row 25, column 36.
void ShowPhoneField(Run& run, std::string_view number);

}  // namespace tornelle

#endif  // TORNELLE_CONSOLE_STATUS_SCREEN_H_
