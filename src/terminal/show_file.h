// Shows a text file prepared by the operator to the caller and the local
// screen, line by line, exactly as written.
#ifndef TORNELLE_TERMINAL_SHOW_FILE_H_
#define TORNELLE_TERMINAL_SHOW_FILE_H_

#include <string_view>

#include "run/run.h"

namespace tornelle {

/// Sends every line of `contents` (CR LF or LF ends) with CR LF, then drains.
void ShowFile(Run& run, std::string_view contents);

}  // namespace tornelle

#endif  // TORNELLE_TERMINAL_SHOW_FILE_H_
