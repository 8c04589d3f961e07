/*
 * Compares LineStartFilter::Next with PlainNext, a byte-by-byte search that serves as the
 * yardstick, first on random texts and then on a long list with one wanted line. Both tests run
 * with the widest vectors and with sixteen bytes at a time, as both must find the same places.
 */
#include "phone/line_start_filter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tornelle {
namespace {

// The plain reading: the first place behind a line end whose byte is
// wanted or lies beyond the range.
const char* PlainNext(const char* from, const char* end, std::string_view wanted) {
  for (const char* p = from; p < end; ++p) {
    if (*p != '\n') {
      continue;
    }
    // The first byte of the next line is not there yet, so `end` is the answer; leaving here also
    // keeps p[1] inside the range.
    if (p + 1 == end) {
      return end;
    }
    const auto c = static_cast<unsigned char>(p[1]);
    if (c <= 0x2D || wanted.find(p[1]) != std::string_view::npos) {
      return p + 1;
    }
  }
  return nullptr;
}

TEST(LineStartFilterTest, FindsWhatTheByteByByteSearchFinds) {
  std::mt19937 random(20261221);
  const std::string alphabet = "0123456789\n\n\r -()x\xE9";
  for (int round = 0; round < 200; ++round) {
    std::string text;
    const size_t size = random() % 300;
    for (size_t i = 0; i < size; ++i) {
      // Mostly long runs of unwanted digits, as in a long list.
      text += random() % 4 != 0 ? static_cast<char>('7' + random() % 3)
                                : alphabet[random() % alphabet.size()];
    }
    for (bool widest : {true, false}) {
      for (std::string_view wanted : {"2(", "2", "", "827x"}) {
        const LineStartFilter filter(wanted, widest);
        const char* end = text.data() + text.size();
        for (size_t from = 0; from <= text.size(); ++from) {
          ASSERT_EQ(filter.Next(text.data() + from, end),
                    PlainNext(text.data() + from, end, wanted))
              << "round " << round << " from " << from << " wanted " << wanted
              << (widest ? " widest" : " sixteen");
        }
      }
    }
  }
}

TEST(LineStartFilterTest, PassesOverLinesOfOtherNumbers) {
  std::string text;
  for (int i = 0; i < 1000; ++i) {
    // A line is 13 bytes long, so the line ends fall on every position within sixteen bytes.
    text += "905-" + std::to_string(1000000 + i) + "\r\n";
  }
  const size_t wanted = text.size();
  text += "212-555\r\n";
  for (bool widest : {true, false}) {
    const LineStartFilter filter("2", widest);
    EXPECT_EQ(filter.Next(text.data(), text.data() + text.size()), text.data() + wanted);
    // Short of the last '\n' no wanted line begins in the range; with that byte included, `end`
    // itself is the answer.
    EXPECT_EQ(filter.Next(text.data(), text.data() + wanted - 1), nullptr);
    EXPECT_EQ(filter.Next(text.data(), text.data() + wanted), text.data() + wanted);
  }
}

}  // namespace
}  // namespace tornelle
