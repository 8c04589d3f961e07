// Which rows of the 80 x 25 screen a smaller terminal shows, and where. A
// terminal of 80 x 25 or more shows the screen as it is, at its top left.
// A smaller one gives up the least useful rows first:
//   1. rows outside the text area without text (blank, or only frame and
//      block glyphs: the title window's frame), the top one first;
//   2. rows above the text area that hold text (the title lines), the
//      lowest first;
//   3. rows of the text area, keeping the ones around the cursor;
// and never the rows below the text area that hold text (the status
// lines). Columns 79 and 80 hold only the ends of long running lines (the
// status lines end at column 78, the title frame at 79), so 78 columns
// still show the screen. A terminal too small even for the status lines
// and one row of the text area, or narrower than 78 columns, shows a
// notice on its first row and below it as much as fits, in the same order.
#ifndef TORNELLE_PLATFORM_MODEL_SCREEN_FIT_H_
#define TORNELLE_PLATFORM_MODEL_SCREEN_FIT_H_

#include <string>
#include <vector>

#include "platform/model/screen.h"

namespace tornelle {

struct ScreenFit {
  /// The first terminal row holds the notice of a terminal too small.
  bool notice = false;
  /// The screen row shown on each terminal row (after the notice's row),
  /// top to bottom, in screen order.
  std::vector<int> rows;
  /// How many columns are shown, from column 1.
  int columns = Screen::kColumns;
  bool operator==(const ScreenFit&) const = default;
};

/// The narrowest terminal that shows the screen without a notice.
inline constexpr int kLeastColumns = 78;

/// How the visible page of `screen` fits a terminal of `lines` x `columns`.
ScreenFit FitScreen(const Screen& screen, int lines, int columns);

/// The notice for a terminal of `lines` x `columns` that `FitScreen` found
/// too small for `screen`.
std::string TooSmallNotice(const Screen& screen, int lines, int columns);

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_MODEL_SCREEN_FIT_H_
