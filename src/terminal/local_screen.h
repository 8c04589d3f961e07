// The operator's local screen as the door keeps it: the 80 x 25 image the
// display draws, the attribute the status screen writes its texts in, the
// marks under its status template, and the cursor saved while a hot-key
// handler has the second display page.
#ifndef TORNELLE_TERMINAL_LOCAL_SCREEN_H_
#define TORNELLE_TERMINAL_LOCAL_SCREEN_H_

#include <cstdint>
#include <string>

#include "platform/model/screen.h"

namespace tornelle {

class LocalScreen {
 public:
  /// The screen's image: its pages, cells and cursor.
  Screen& image() { return image_; }
  const Screen& image() const { return image_; }

  /// The attribute of the title and status texts (DIRECT mode).
  uint8_t TextAttribute() const { return text_attribute_; }
  void SetTextAttribute(uint8_t attribute) { text_attribute_ = attribute; }

  /// The marks under the status template: 15 characters, blanks at first.
  const std::string& UpdateMarks() const { return update_marks_; }
  void SetUpdateMarks(std::string marks) { update_marks_ = std::move(marks); }

  /// Remembers where the image's cursor is, for RestoreCursor.
  void SaveCursor() {
    saved_row_ = image_.cursor_row();
    saved_column_ = image_.cursor_column();
  }
  /// Puts the cursor back where SaveCursor found it (row 1, column 1 before).
  void RestoreCursor() { image_.SetCursor(saved_row_, saved_column_); }

 private:
  Screen image_;
  uint8_t text_attribute_ = 0x07;
  std::string update_marks_ = std::string(15, ' ');
  int saved_row_ = 1;
  int saved_column_ = 1;
};

}  // namespace tornelle

#endif  // TORNELLE_TERMINAL_LOCAL_SCREEN_H_
