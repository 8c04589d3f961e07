// The real `tornelle` program on a line handed down as its standard input
// and output: the line belongs to the board, which goes on using it after
// the door, so the door leaves its descriptor as it found it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "end_to_end_fixture_test.h"

namespace tornelle {
namespace {

class StdioLineFlagsTest : public EndToEndTest, public ::testing::WithParamInterface<bool> {};

// One socket both ways, as a board or inetd hands a connection down,
// blocking or not as the board left it; the operator of a local run hangs
// up at the menu.
TEST_P(StdioLineFlagsTest, TheLineKeepsItsFlagsAfterTheRun) {
  port_device_ = "stdio";
  WriteFile("EXITINFO.BBS", SampleCaller(0).Image());
  int line[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line), 0);
  const int board = line[1], caller = line[0];
  if (GetParam()) {
    ASSERT_EQ(fcntl(board, F_SETFL, fcntl(board, F_GETFL) | O_NONBLOCK), 0);
  }
  const int flags = fcntl(board, F_GETFL);
  ASSERT_EQ(fcntl(caller, F_SETFL, O_NONBLOCK), 0);
  const pid_t door = StartDoor("", board, board);
  std::string heard;
  bool hung_up = false;
  const int code = AwaitDoor(door, [&](pid_t) {
    char chunk[512];
    for (ssize_t n; !hung_up && (n = read(caller, chunk, sizeof chunk)) > 0;) {
      heard.append(chunk, static_cast<size_t>(n));
    }
    if (!hung_up && heard.find("Select a Phone Number or Option: ") != std::string::npos) {
      close(caller);
      hung_up = true;
    }
  });
  EXPECT_TRUE(hung_up) << heard;
  EXPECT_EQ(code, 9);
  EXPECT_EQ(fcntl(board, F_GETFL), flags) << "O_NONBLOCK was " << (GetParam() ? "on" : "off");
  close(board);
  if (!hung_up) {
    close(caller);
  }
}

INSTANTIATE_TEST_SUITE_P(Board, StdioLineFlagsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("NonBlocking") : std::string("Blocking");
                         });

}  // namespace
}  // namespace tornelle
