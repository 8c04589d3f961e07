#include "terminal/show_file.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/test_run.h"

namespace tornelle {
namespace {

class ShowFileTest : public ::testing::Test, protected TestRun {
 protected:
  void SetUp() override { Open(); }
};

TEST_F(ShowFileTest, LinesGoToBothSidesWithCrLf) {
  struct Case {
    std::string contents;
    std::string shown;
  };
  const Case cases[] = {
      {"one\r\ntwo\r\n", "one\r\ntwo\r\n"},
      {"unix\nends\n", "unix\r\nends\r\n"},
      {"no end", "no end\r\n"},
      {"last empty\r\n\r\n", "last empty\r\n\r\n"},
      {"", ""},
      {"lone\rcr\r\n", "lone\rcr\r\n"},
      {"\x1b[1m\xb0\x07\r\n", "\x1b[1m\xb0\x07\r\n"},
  };
  for (const Case& c : cases) {
    TestRun t;
    t.Open();
    ShowFile(t.run, c.contents);
    EXPECT_EQ(t.fake.port.sent(), c.shown) << c.contents;
    EXPECT_EQ(t.fake.display.stream, c.shown) << c.contents;
  }
}

TEST_F(ShowFileTest, LongFileArrivesWholeThroughASmallBuffer) {
  std::string contents, expected;
  for (int i = 0; i < 200; ++i) {
    std::string line = "line " + std::to_string(i) + " of the goodbye file";
    contents += line + "\r\n";
    expected += line + "\r\n";
  }
  fake.port.SetBufferSize(16);
  fake.port.SetStalled(true);
  for (int i = 1; i < 400; ++i) {
    fake.port.SetStalledAt(Seconds(0.1 * i), i % 2 == 1);
  }
  fake.port.SetStalledAt(Seconds(40), false);
  ShowFile(run, contents);
  EXPECT_EQ(fake.port.sent(), expected);
  EXPECT_TRUE(fake.port.TransmitterEmpty());
}

TEST_F(ShowFileTest, ReturnsOnceTheLastLineHasLeftThePort) {
  fake.port.SetStalled(true);
  fake.port.SetStalledAt(Seconds(5), false);
  ShowFile(run, "a\r\nb\r\n");
  EXPECT_EQ(fake.port.sent(), "a\r\nb\r\n");
  EXPECT_GE(fake.clock.Now(), Seconds(5));
}

TEST_F(ShowFileTest, LocalRunStillSendsToThePort) {
  MakeLocal();
  ShowFile(run, "hello\r\n");
  EXPECT_EQ(fake.port.sent(), "hello\r\n");
}

}  // namespace
}  // namespace tornelle
