#include "terminal/show_file.h"

#include <string>

#include "modem/fossil_port.h"
#include "terminal/output.h"

namespace tornelle {
namespace {

// The line that starts at `*pos`, without its CR LF or LF; moves `*pos` past it.
std::string_view NextLine(std::string_view contents, size_t* pos) {
  size_t end = contents.find('\n', *pos);
  std::string_view line;
  if (end == std::string_view::npos) {
    line = contents.substr(*pos);
    *pos = contents.size();
  } else {
    line = contents.substr(*pos, end - *pos);
    *pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }
  return line;
}

}  // namespace

void ShowFile(Run& run, std::string_view contents) {
  size_t pos = 0;
  while (pos < contents.size()) {
    std::string line(NextLine(contents, &pos));
    line += kCrLf;
    SendBoth(run, line);
    // The operator may break in between two lines.
    run.BetweenSteps();
  }
  DrainOutput(run);
}

}  // namespace tornelle
