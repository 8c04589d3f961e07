#include "platform/linux/display_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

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

TEST_F(StreamDisplayTest, TextFromOutsideHasItsControlCodesAsGlyphs) {
  StreamDisplay display(fds_[1]);
  display.Stream("\r\nYou entered ");
  display.StreamGlyphs("\x1b]52;c;eA==\a\2332J\r");
  display.Stream("\r\n");
  display.Present(Screen());
  EXPECT_EQ(ReadAll(), "\r\nYou entered ←]52;c;eA==•¢2J♪\r\n");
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

// Reads whatever the pipe holds now.
std::string Drain(int fd) {
  std::string out;
  char buffer[4096];
  pollfd readable{fd, POLLIN, 0};
  while (poll(&readable, 1, 0) > 0 && (readable.revents & POLLIN)) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      break;
    }
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

// `seen` is the start of `sent` and, when not all of it, then the notice
// that says how much of the rest is missing.
::testing::AssertionResult WholeOrUpToTheNotice(const std::string& sent, const std::string& seen) {
  if (seen == sent) {
    return ::testing::AssertionSuccess();
  }
  const size_t notice = seen.rfind("\r\n[");
  if (notice == std::string::npos || sent.compare(0, notice, seen, 0, notice) != 0) {
    return ::testing::AssertionFailure()
           << "not the start of what was sent: " << seen.size() << " bytes seen of " << sent.size();
  }
  const std::string expected = StreamDisplay::DroppedNotice(sent.size() - notice);
  if (seen.substr(notice) != expected) {
    return ::testing::AssertionFailure()
           << "after " << notice << " bytes: " << seen.substr(notice) << "instead of " << expected;
  }
  return ::testing::AssertionSuccess();
}

TEST_F(StreamDisplayTest, APipeNobodyReadsNeitherBlocksNorGrowsAndHearsWhereOutputIsMissing) {
  StreamDisplay display(fds_[1]);
  const std::string line(99, 'x');
  std::string sent;
  for (int i = 0; i < 4000; ++i) {  // far more than the pipe and the backlog hold
    const std::string numbered = line + std::to_string(i) + "\n";
    display.Stream(numbered);
    sent += numbered;
    display.PresentNow(Screen());
  }
  EXPECT_LE(display.backlog(), StreamDisplay::kBacklogLimit);
  EXPECT_EQ(fcntl(fds_[1], F_GETFL) & O_NONBLOCK, 0);  // the board's flags are untouched

  // The reader comes back: the backlog, then the notice in place of the rest.
  std::string seen;
  for (int round = 0; round < 100 && display.backlog() > 0; ++round) {
    seen += Drain(fds_[0]);
    display.Flush();
  }
  seen += Drain(fds_[0]);
  EXPECT_TRUE(WholeOrUpToTheNotice(sent, seen));
  EXPECT_LT(seen.size(), sent.size());
  // After the notice the stream goes on.
  display.Stream("later\n");
  display.Flush();
  EXPECT_EQ(Drain(fds_[0]), "later\n");
}

// A reader that takes about 100 KB a second, in a thread of its own, until
// the writing end closes.
class SlowReader {
 public:
  explicit SlowReader(int fd)
      : thread_([this, fd] {
          char buffer[1024];
          for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
            seen_.append(buffer, static_cast<size_t>(n));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        }) {}
  std::string Join() {
    thread_.join();
    return seen_;
  }

 private:
  std::string seen_;
  std::thread thread_;
};

TEST_F(StreamDisplayTest, AtTheEndASlowReaderGetsTheRestOrTheNoticeOfWhatIsMissing) {
  // Time enough for the backlog, and too little for it.
  for (const auto wait : {std::chrono::milliseconds(5000), std::chrono::milliseconds(100)}) {
    SCOPED_TRACE(wait.count());
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    SlowReader reader(fds[0]);
    std::string sent;
    {
      StreamDisplay display(fds[1]);
      for (int i = 0; sent.size() < 3 * StreamDisplay::kBacklogLimit; ++i) {
        const std::string line = "line " + std::to_string(i) + std::string(i % 70, '-') + "\r\n";
        display.Stream(line);
        sent += line;
      }
      display.Finish(wait);
    }
    close(fds[1]);
    const std::string seen = reader.Join();
    close(fds[0]);
    EXPECT_TRUE(WholeOrUpToTheNotice(sent, seen));
  }
}

TEST_F(StreamDisplayTest, ANoticeTheReaderHasNotTakenAtTheEndCountsInTheWholeGap) {
  ASSERT_EQ(fcntl(fds_[1], F_SETPIPE_SZ, 4096), 4096);  // one piece of PIPE_BUF
  const std::string piece(4096, '#');
  std::string sent;
  {
    StreamDisplay display(fds_[1]);
    // The pipe and the backlog full, and the rest dropped.
    for (size_t i = 0; i <= StreamDisplay::kBacklogLimit / piece.size() + 3; ++i) {
      display.Stream(piece);
      sent += piece;
    }
    // The reader takes the pipe's worth until the backlog is in the pipe and
    // the notice waits behind it.
    std::string seen;
    for (int i = 0; i < 100 && display.backlog() >= piece.size(); ++i) {
      seen += Drain(fds_[0]);
      display.Flush();
    }
    ASSERT_GT(display.backlog(), 0u);
    ASSERT_LT(display.backlog(), piece.size());
    SlowReader reader(fds_[0]);
    display.Finish(std::chrono::milliseconds(0));
    close(fds_[1]);
    fds_[1] = -1;
    EXPECT_TRUE(WholeOrUpToTheNotice(sent, seen + reader.Join()));
  }
}

TEST_F(StreamDisplayTest, WhileAChildRunsTextGoesOutAtOnce) {
  StreamDisplay display(fds_[1]);
  display.Stream("before\r\n");
  display.Suspend();
  display.Stream("Type EXIT\r\n");
  EXPECT_EQ(Drain(fds_[0]), "before\r\nType EXIT\r\n");
  display.Resume();
  display.Stream("after\r\n");
  EXPECT_EQ(Drain(fds_[0]), "");
}

TEST_F(StreamDisplayTest, BurstsFarLargerThanTheBacklogReachAFileOrAReaderWhole) {
  // Bursts gathered in the backlog, bursts large enough to go out as they
  // are, and (to a file) a burst larger than the backlog itself.
  for (int lines : {200, 500, 2000}) {
    std::string burst;
    for (int i = 0; i < lines; ++i) {
      burst += "line " + std::to_string(i) + " " + std::string(i % 120, '=') + "\r\n";
    }
    // To a file: 40 times the backlog.
    char name[] = "/tmp/stream_display.XXXXXX";
    const int file = mkstemp(name);
    ASSERT_GE(file, 0);
    unlink(name);
    std::string sent;
    {
      StreamDisplay display(file);
      while (sent.size() < 40 * StreamDisplay::kBacklogLimit) {
        display.Stream(burst);
        sent += burst;
      }
      display.PresentNow(Screen());
    }
    std::string written(sent.size() + 1, '\0');
    EXPECT_EQ(pread(file, written.data(), written.size(), 0), static_cast<ssize_t>(sent.size()))
        << lines;
    written.resize(sent.size());
    EXPECT_TRUE(written == sent) << "local output lost, bursts of " << lines << " lines";
    close(file);
    if (burst.size() > static_cast<size_t>(fcntl(fds_[1], F_GETPIPE_SZ))) {
      continue;  // more than a pipe holds at once cannot reach a reader between bursts
    }

    // To a pipe whose reader keeps up.
    StreamDisplay display(fds_[1]);
    std::string seen;
    for (int i = 0; i < 20; ++i) {
      display.Stream(burst);
      seen += Drain(fds_[0]);
    }
    display.Flush();
    seen += Drain(fds_[0]);
    EXPECT_EQ(seen.size(), 20 * burst.size()) << lines;
    EXPECT_EQ(seen.find("local output were dropped"), std::string::npos) << lines;
  }
}

TEST_F(StreamDisplayTest, AReaderThatHasGoneGetsNothingAndNoSignal) {
  close(fds_[0]);
  fds_[0] = open("/dev/null", O_RDONLY);  // for TearDown
  StreamDisplay display(fds_[1]);
  display.Stream("nobody hears this\r\n");
  display.PresentNow(Screen());  // a SIGPIPE would end the test here
  display.Stream("nor this\r\n");
  display.PresentNow(Screen());
  EXPECT_EQ(display.backlog(), 0u);
  EXPECT_EQ(display.PollFd(), -1);
}

}  // namespace
}  // namespace tornelle
