/*
 * Checks the conversion on ASCII with an escape sequence, on accented letters, on box drawing and
 * on the highest byte.
 */
#include "sim/cp437.h"

#include <gtest/gtest.h>

namespace tornelle::sim {
namespace {

TEST(Cp437Test, HighHalfBecomesUtf8AndAsciiStays) {
  EXPECT_EQ(Cp437ToUtf8("AT\r\n\x1b[0m"), "AT\r\n\x1b[0m");
  EXPECT_EQ(Cp437ToUtf8("\x80\x81"), "\u00C7\u00FC");
  EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xBB"), "\u2554\u2550\u2557");  // a box's top
  EXPECT_EQ(Cp437ToUtf8("\xFF"), "\u00A0");
}

}  // namespace
}  // namespace tornelle::sim
