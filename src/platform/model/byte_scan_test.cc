#include "platform/model/byte_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace tornelle {
namespace {

// Lengths on both sides of the 64-byte steps, so each case falls in the
// vector part, in the tail, and on the seam between them.
constexpr size_t kLengths[] = {1, 2, 15, 16, 17, 63, 64, 65, 66, 127, 128, 129, 200};

TEST(ByteScanTest, AllAsciiFindsOneHighByteAnywhere) {
  EXPECT_TRUE(AllAscii(""));
  for (size_t length : kLengths) {
    std::string text(length, '\x7F');
    EXPECT_TRUE(AllAscii(text)) << length;
    for (size_t at = 0; at < length; ++at) {
      for (char high : {'\x80', '\xB0', '\xFF'}) {
        std::string marked = text;
        marked[at] = high;
        EXPECT_FALSE(AllAscii(marked)) << length << " at " << at;
      }
    }
  }
}

TEST(ByteScanTest, EveryLfFollowsCrFindsOneLoneLfAnywhere) {
  EXPECT_TRUE(EveryLfFollowsCr(""));
  EXPECT_TRUE(EveryLfFollowsCr("no line end at all"));
  EXPECT_FALSE(EveryLfFollowsCr("\n"));
  EXPECT_TRUE(EveryLfFollowsCr("\r"));
  for (size_t length : kLengths) {
    // Lines of CR LF with lone CRs and a CR CR LF among them, which pass.
    std::string text;
    while (text.size() < length) {
      text += "ab\r\n\rc\r\n\r\r\n";
    }
    text.resize(length);
    EXPECT_TRUE(EveryLfFollowsCr(text)) << length;
    for (size_t at = 0; at < length; ++at) {
      // An LF there after anything but CR fails the text.
      std::string marked = text;
      marked[at] = '\n';
      if (at > 0 && marked[at - 1] == '\r') {
        marked[at - 1] = 'x';
      }
      EXPECT_FALSE(EveryLfFollowsCr(marked)) << length << " at " << at;
    }
  }
}

}  // namespace
}  // namespace tornelle
