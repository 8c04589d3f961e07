#include "platform/linux/display_stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/model/screen.h"

namespace tornelle {
namespace {

class StreamDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(pipe(fds_), 0); }
  void TearDown() override {
    close(fds_[0]);
    if (fds_[1] >= 0) {
      close(fds_[1]);
    }
  }
  std::string ReadAll() {
    close(fds_[1]);
    fds_[1] = -1;
    std::string out;
    char buffer[256];
    ssize_t n;
    while ((n = read(fds_[0], buffer, sizeof(buffer))) > 0) {
      out.append(buffer, n);
    }
    return out;
  }
  int fds_[2] = {-1, -1};
};

TEST_F(StreamDisplayTest, WritesUtf8AndKeepsControlCodes) {
  StreamDisplay display(fds_[1]);
  EXPECT_FALSE(display.IsTerminal());
  display.Stream("\r\n\xDA\xC4\xBF Caf\x82\a");
  Screen screen;
  display.Present(screen);
  display.Stream("");
  display.Stream("\x01\x1b[");
  display.Present(screen);
  EXPECT_EQ(ReadAll(), "\r\n┌─┐ Café\a\x01\x1b[");
}

TEST_F(StreamDisplayTest, PiecesReachThePipeWhenTheDoorWaits) {
  StreamDisplay display(fds_[1]);
  display.Stream("line one\r\n");
  display.Stream("line two\r\n");
  display.PresentNow(Screen());
  char buffer[64];
  const ssize_t n = read(fds_[0], buffer, sizeof(buffer));
  EXPECT_EQ(std::string(buffer, n > 0 ? n : 0), "line one\r\nline two\r\n");
}

TEST_F(StreamDisplayTest, WhatIsGatheredIsWrittenAtTheEnd) {
  {
    StreamDisplay display(fds_[1]);
    display.Stream("bye\r\n");
  }
  char buffer[64];
  const ssize_t n = read(fds_[0], buffer, sizeof(buffer));
  EXPECT_EQ(std::string(buffer, n > 0 ? n : 0), "bye\r\n");
}

}  // namespace
}  // namespace tornelle
