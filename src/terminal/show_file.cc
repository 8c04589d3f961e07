// Dialogue::ShowFile: a text file the operator prepared, shown to the caller
// and the local screen line by line, exactly as written. The file is read a
// block at a time, so its size does not matter.

#include <memory>
#include <string>
#include <string_view>

#include "platform/model/byte_scan.h"
#include "run/door_texts.h"
#include "terminal/dialogue.h"

namespace tornelle {
namespace {

// The file is read this much at a time, and its lines go out in blocks of
// about as much: the caller's bytes in large writes, the operator's hot keys
// served between two blocks (and in every wait for the port). A longer line
// goes out in pieces.
constexpr size_t kBlock = 65536;

// The line that starts at `*pos` with its CR LF, moving `*pos` past it. A
// line that already ends in CR LF is a piece of `lines`; one that ends in a
// lone LF or in nothing is built in `*built` with CR LF put at its end.
std::string_view NextLine(std::string_view lines, size_t* pos, std::string* built) {
  const size_t start = *pos;
  const size_t end = lines.find('\n', start);
  std::string_view line;
  if (end == std::string_view::npos) {
    line = lines.substr(start);
    *pos = lines.size();
  } else {
    *pos = end + 1;
    if (end > start && lines[end - 1] == '\r') {
      return lines.substr(start, end + 1 - start);
    }
    line = lines.substr(start, end - start);
  }
  built->assign(line);
  built->append(kCrLf);
  return *built;
}

// True when every line of `lines` ends in CR LF already, as most files'
// do: then they go out as they are.
bool EveryLineEndsInCrLf(std::string_view lines) {
  return !lines.empty() && lines.back() == '\n' && EveryLfFollowsCr(lines);
}

}  // namespace

// Sends whole lines, each with CR LF (built in `*built` where needed), then
// lets the operator break in. Lines that go out as they are in the file at
// `from` may go from the file itself.
void Dialogue::SendLines(std::string_view lines, std::string* built, FilePlace from) {
  if (!EveryLineEndsInCrLf(lines)) {
    from = FilePlace{};
    built->clear();
    std::string line;
    for (size_t pos = 0; pos < lines.size();) {
      built->append(NextLine(lines, &pos, &line));
    }
    lines = *built;
  }
  SendBothLines(lines, from);
  waiter_.BetweenSteps();
}

void Dialogue::ShowFile(const std::string& name, Ending missing) {
  std::unique_ptr<InputFile> file =
      OpenInputOrAbort(platform_.files, config_.ConfigFileName, name, missing);
  // Each block is read from the start of its first line: a line that runs
  // across the end of one block is read again, whole, with the next, so the
  // blocks go out from where they were read.
  std::string block, built, error;
  for (uint64_t offset = 0;;) {
    if (!file->ReadAt(offset, kBlock, &block, &error)) {
      throw RunEnded(missing, name, error);
    }
    if (block.empty()) {
      break;
    }
    std::string_view text = block;
    const size_t last_lf = text.rfind('\n');
    if (last_lf != std::string_view::npos) {
      text = text.substr(0, last_lf + 1);
      SendLines(text, &built, {file->Descriptor(), offset});
    } else if (block.size() < kBlock) {
      SendLines(text, &built, {});  // the last line ended in nothing: it gets CR LF
    } else {
      // A line longer than a block goes in pieces. A CR at the end may be
      // the first half of a line end: it waits for the next piece.
      text.remove_suffix(text.back() == '\r' ? 1 : 0);
      SendBoth(text);
    }
    offset += text.size();
  }
  line_.DrainOutput();
}

}  // namespace tornelle
