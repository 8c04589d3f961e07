#include "terminal/show_file.h"

#include <string>

#include "port/fossil_port.h"
#include "terminal/output.h"

namespace tornelle {
namespace {

// The line that starts at `*pos` with its CR LF, moving `*pos` past it. A
// line that already ends in CR LF is a piece of `contents`; one that ends in
// a lone LF or in nothing is built in `*built` with CR LF put at its end.
std::string_view NextLine(std::string_view contents, size_t* pos, std::string* built) {
  const size_t start = *pos;
  const size_t end = contents.find('\n', start);
  std::string_view line;
  if (end == std::string_view::npos) {
    line = contents.substr(start);
    *pos = contents.size();
  } else {
    *pos = end + 1;
    if (end > start && contents[end - 1] == '\r') {
      return contents.substr(start, end + 1 - start);
    }
    line = contents.substr(start, end - start);
  }
  built->assign(line);
  built->append(kCrLf);
  return *built;
}

}  // namespace

void ShowFile(Run& run, std::string_view contents) {
  std::string built;
  size_t pos = 0;
  while (pos < contents.size()) {
    SendBoth(run, NextLine(contents, &pos, &built));
    // The operator may break in between two lines.
    run.BetweenSteps();
  }
  DrainOutput(run);
}

}  // namespace tornelle
