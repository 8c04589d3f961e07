/*
 * Checks that a composed message keeps its bytes and splits into the right runs. Marked() flattens
 * Pieces() into one string with brackets around quotes, so one comparison covers the order, the
 * limits and the joining of quoted runs.
 */
#include "terminal/quoted_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tornelle {
namespace {

// The pieces as "own" and "[quoted]" runs, to compare whole.
std::string Marked(const QuotingText& text) {
  std::string marked;
  for (const TextPiece& piece : text.Pieces()) {
    marked += piece.quoted ? "[" + std::string(piece.bytes) + "]" : std::string(piece.bytes);
  }
  return marked;
}

TEST(QuotingTextTest, KeepsEveryByteInOrderAndMarksOnlyTheQuotes) {
  // Control bytes in a quote must reach bytes() unchanged; only the piece's flag tells them apart.
  const std::string name = "Jo\x1b]0;X\a";
  const QuotingText text = "Calling " + Quoted{name} + " at " + Quoted{"555"} + Quoted{""} + "!";
  EXPECT_EQ(text.bytes(), "Calling Jo\x1b]0;X\a at 555!");
  EXPECT_EQ(Marked(text), "Calling [Jo\x1b]0;X\a] at [555]!");
  // Quotes side by side are one run; an empty quote adds none.
  EXPECT_EQ(Marked(QuotingText(Quoted{"a"}) + Quoted{"b"}), "[ab]");
  EXPECT_EQ(Marked(QuotingText("own")), "own");
  EXPECT_TRUE(QuotingText(Quoted{""}).Pieces().empty());
}

TEST(QuotingTextTest, QuotedLinesLeaveTheLineEndsToTheDoor) {
  struct Case {
    std::string reply;
    std::string marked;
  };
  // In the first reply an empty quote comes before the CR and before the LF, so no [] shows ahead
  // of BUSY.
  const std::vector<Case> cases = {
      {"\r\nBUSY\r\n", "\r\n[BUSY]\r\n"},
      {"1\r", "[1]\r"},
      {"\x1b[2JNO\nCARRIER", "[\x1b[2JNO]\n[CARRIER]"},
      {"", ""},
  };
  for (const Case& c : cases) {
    const QuotingText text = QuotedLines(c.reply);
    EXPECT_EQ(text.bytes(), c.reply);
    EXPECT_EQ(Marked(text), c.marked) << c.reply;
  }
}

}  // namespace
}  // namespace tornelle
