#include "terminal/show_file.h"

#include <algorithm>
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

// Lines go out in blocks of about this much: the caller's bytes in large
// writes, and the operator's hot keys served between two blocks (and in
// every wait for the port).
constexpr size_t kBlock = 65536;

// The whole lines of `contents` from `pos` on, about a block of them.
std::string_view NextBlock(std::string_view contents, size_t pos) {
  size_t end = std::min(contents.size(), pos + kBlock);
  if (end < contents.size()) {
    const size_t lf = contents.find('\n', end - 1);
    end = lf == std::string_view::npos ? contents.size() : lf + 1;
  }
  return contents.substr(pos, end - pos);
}

// True when every line of `lines` ends in CR LF already, as most files'
// do: then they go out as they are.
bool EveryLineEndsInCrLf(std::string_view lines) {
  if (lines.empty() || lines.back() != '\n') {
    return false;
  }
  for (size_t lf = lines.find('\n'); lf != std::string_view::npos; lf = lines.find('\n', lf + 1)) {
    if (lf == 0 || lines[lf - 1] != '\r') {
      return false;
    }
  }
  return true;
}

// `lines` with every line ended by CR LF, built in `*built`.
std::string_view WithCrLf(std::string_view lines, std::string* built) {
  built->clear();
  std::string line;
  for (size_t pos = 0; pos < lines.size();) {
    built->append(NextLine(lines, &pos, &line));
  }
  return *built;
}

}  // namespace

void ShowFile(Run& run, std::string_view contents) {
  std::string built;
  for (size_t pos = 0; pos < contents.size();) {
    const std::string_view block = NextBlock(contents, pos);
    pos += block.size();
    SendBothLines(run, EveryLineEndsInCrLf(block) ? block : WithCrLf(block, &built));
    // The operator may break in between two blocks.
    run.BetweenSteps();
  }
  DrainOutput(run);
}

}  // namespace tornelle
