/*
 * Keeps a message as one string plus the ordered offset ranges of its quoted bytes. Both +=
 * overloads append to the string, but only the one for quotes records a range, and Pieces() cuts
 * the string at those ranges. The + operators and QuotedLines() go through +=.
 */
#include "terminal/quoted_text.h"

namespace tornelle {

QuotingText& QuotingText::operator+=(std::string_view own) {
  bytes_ += own;
  return *this;
}

QuotingText& QuotingText::operator+=(Quoted quoted) {
  // An empty range would come out of Pieces() as an empty run.
  if (quoted.bytes.empty()) {
    return *this;
  }
  const size_t start = bytes_.size();
  bytes_ += quoted.bytes;
  if (!quoted_.empty() && quoted_.back().second == start) {
    quoted_.back().second = bytes_.size();  // one quote after another is one run
  } else {
    quoted_.emplace_back(start, bytes_.size());
  }
  return *this;
}

// The pieces view bytes_, so appending to the message or destroying it invalidates them.
std::vector<TextPiece> QuotingText::Pieces() const {
  const std::string_view all = bytes_;
  std::vector<TextPiece> pieces;
  size_t done = 0;
  for (const auto& [start, end] : quoted_) {
    if (start > done) {
      pieces.push_back({all.substr(done, start - done), false});
    }
    pieces.push_back({all.substr(start, end - start), true});
    done = end;
  }
  if (done < all.size()) {
    pieces.push_back({all.substr(done), false});
  }
  return pieces;
}

QuotingText operator+(std::string_view own, Quoted quoted) { return QuotingText(own) + quoted; }

QuotingText operator+(QuotingText text, std::string_view own) {
  text += own;
  return text;
}

QuotingText operator+(QuotingText text, Quoted quoted) {
  text += quoted;
  return text;
}

QuotingText QuotedLines(std::string_view bytes) {
  QuotingText text;
  while (!bytes.empty()) {
    // A reply that starts with CR LF gives two empty quotes here, which record nothing.
    const size_t line_end = bytes.find_first_of("\r\n");
    text += Quoted{bytes.substr(0, line_end)};
    if (line_end == std::string_view::npos) {
      break;
    }
    text += bytes.substr(line_end, 1);
    bytes.remove_prefix(line_end + 1);
  }
  return text;
}

}  // namespace tornelle
