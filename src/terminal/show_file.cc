#include "terminal/show_file.h"

#include "port/fossil_port.h"
#include "terminal/output.h"

namespace tornelle {
namespace {

// The file is read this much at a time; a longer line goes out in pieces.
constexpr size_t kBlock = 16384;

// Sends one line that ended in LF, given without it: a line that ended in
// CR LF goes as it was, one that ended in a lone LF gets CR LF.
void SendEndedLine(Run& run, std::string& line) {
  if (!line.empty() && line.back() == '\r') {
    line += '\n';
  } else {
    line += kCrLf;
  }
  SendBoth(run, line);
  line.clear();
  // The operator may break in between two lines.
  run.BetweenSteps();
}

}  // namespace

void ShowFile(Run& run, const std::string& name, Ending missing) {
  std::unique_ptr<InputFile> file = OpenInputOrAbort(run, name, missing);
  std::string block, line, error;
  for (uint64_t offset = 0;; offset += block.size()) {
    if (!file->ReadAt(offset, kBlock, &block, &error)) {
      throw RunEnded(missing, name, error);
    }
    if (block.empty()) {
      break;
    }
    size_t start = 0;
    for (size_t lf = block.find('\n'); lf != std::string::npos; lf = block.find('\n', start)) {
      line.append(block, start, lf - start);
      SendEndedLine(run, line);
      start = lf + 1;
    }
    line.append(block, start);
    if (line.size() >= kBlock) {
      // A CR at the end may be the first half of a line end: it waits.
      const size_t keep = line.back() == '\r' ? 1 : 0;
      SendBoth(run, std::string_view(line).substr(0, line.size() - keep));
      line.erase(0, line.size() - keep);
    }
  }
  // The last line ended in nothing: it gets CR LF.
  if (!line.empty()) {
    SendBoth(run, line + std::string(kCrLf));
    run.BetweenSteps();
  }
  DrainOutput(run);
}

}  // namespace tornelle
