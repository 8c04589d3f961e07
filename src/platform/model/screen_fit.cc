#include "platform/model/screen_fit.h"

#include <algorithm>

namespace tornelle {
namespace {

// Code page 437's line and block glyphs, of which frames are drawn.
bool IsFrameGlyph(uint8_t ch) { return ch >= 0xB0 && ch <= 0xDF; }

bool IsBlank(uint8_t ch) { return ch == ' ' || ch == 0 || ch == 0xFF; }

bool HoldsText(const Screen& screen, int row) {
  for (int column = 1; column <= Screen::kColumns; ++column) {
    const uint8_t ch = screen.At(screen.visible_page(), row, column).ch;
    if (!IsBlank(ch) && !IsFrameGlyph(ch)) {
      return true;
    }
  }
  return false;
}

// The rows outside the text area, by what they are worth, top to bottom.
struct FixedRows {
  std::vector<int> status;  // below the text area, with text
  std::vector<int> title;   // above the text area, with text
  std::vector<int> bare;    // without text
};

FixedRows ClassifyFixedRows(const Screen& screen) {
  FixedRows fixed;
  for (int row = 1; row <= Screen::kRows; ++row) {
    if (row >= screen.text_top() && row <= screen.text_bottom()) {
      continue;
    }
    if (!HoldsText(screen, row)) {
      fixed.bare.push_back(row);
    } else if (row > screen.text_bottom()) {
      fixed.status.push_back(row);
    } else {
      fixed.title.push_back(row);
    }
  }
  return fixed;
}

int LeastRows(const FixedRows& fixed) { return static_cast<int>(fixed.status.size()) + 1; }

// Moves up to `*budget` of `rows` into `shown`, from the front.
void Keep(const std::vector<int>& rows, int* budget, std::vector<int>* shown) {
  const int taken = std::min(*budget, static_cast<int>(rows.size()));
  shown->insert(shown->end(), rows.begin(), rows.begin() + taken);
  *budget -= taken;
}

// `count` rows of the text area that hold the cursor, as high up as that
// allows: new text appears at the cursor.
std::vector<int> TextAreaWindow(const Screen& screen, int count) {
  const int top = screen.text_top();
  const int bottom = screen.text_bottom();
  const int cursor = screen.page_cursor_row(screen.visible_page());
  const int first =
      (cursor >= top && cursor <= bottom) ? std::max(top, cursor - count + 1) : bottom - count + 1;
  std::vector<int> rows;
  for (int row = first; row < first + count; ++row) {
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

ScreenFit FitScreen(const Screen& screen, int lines, int columns) {
  const FixedRows fixed = ClassifyFixedRows(screen);
  ScreenFit fit;
  fit.notice = lines < LeastRows(fixed) || columns < kLeastColumns;
  fit.columns = std::clamp(columns, 0, Screen::kColumns);
  int budget = std::max(0, lines - (fit.notice ? 1 : 0));
  Keep(fixed.status, &budget, &fit.rows);
  const int area = screen.text_bottom() - screen.text_top() + 1;
  const int text_rows = std::min(budget, area);
  Keep(TextAreaWindow(screen, text_rows), &budget, &fit.rows);
  Keep(fixed.title, &budget, &fit.rows);
  // The bare rows nearest the bottom stay longest: the top one goes first.
  Keep(std::vector<int>(fixed.bare.rbegin(), fixed.bare.rend()), &budget, &fit.rows);
  std::sort(fit.rows.begin(), fit.rows.end());
  return fit;
}

std::string TooSmallNotice(const Screen& screen, int lines, int columns) {
  const int least_rows = LeastRows(ClassifyFixedRows(screen));
  return "Terminal " + std::to_string(columns) + "x" + std::to_string(lines) +
         " too small, needs " + std::to_string(kLeastColumns) + "x" + std::to_string(least_rows) +
         " (80x25 shows all)";
}

}  // namespace tornelle
