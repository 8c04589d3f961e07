#include "platform/linux/serial_stdio.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "platform/model/receive_buffer.h"
#include "platform/testing/fake_platform.h"
#include "platform/testing/pseudo_terminal.h"

namespace tornelle {
namespace {

// A line handed down as two pipes: the door reads `in` and writes `out`.
class PipeLineTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    std::string error;
    port = OpenStdioSerial(in[0], out[1], &clock, &error);
    ASSERT_NE(port, nullptr) << error;
  }
  void TearDown() override {
    // The port goes before the descriptors close: its destructor may still write to out[1] and
    // sets the flags of both.
    port.reset();
    for (int fd : {in[0], in[1], out[0], out[1]}) {
      close(fd);
    }
  }

  // Starting at -1 keeps TearDown, which also runs after a failed SetUp, from closing descriptors
  // the test never got.
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  RealClock clock;
  std::unique_ptr<SerialDriver> port;
};

TEST_F(PipeLineTest, PipesCarryPlainBytesWithCarrier) {
  EXPECT_TRUE(port->Carrier());
  port->SetDtr(false);
  EXPECT_TRUE(port->Carrier());

  // 0xFF would turn into -1, the answer for no input, if a byte were sign-extended on its way; the
  // carriage return would show any line-end mapping.
  ASSERT_EQ(write(in[1], "a\xFF\r", 3), 3);
  EXPECT_EQ(port->Receive(), 'a');
  EXPECT_EQ(port->Peek(), 0xFF);
  EXPECT_EQ(port->Receive(), 0xFF);
  EXPECT_EQ(port->Receive(), '\r');
  // The pipe is empty but still open, so this is only a lack of input and not the end of it.
  EXPECT_EQ(port->Receive(), -1);
  for (char c : std::string("ok\n")) {
    ASSERT_TRUE(port->Transmit(static_cast<uint8_t>(c)));
  }
  EXPECT_TRUE(port->TransmitterEmpty());
  char got[3];
  ASSERT_EQ(read(out[0], got, 3), 3);
  EXPECT_EQ(std::string(got, 3), "ok\n");

  // These bytes are still in the pipe and not yet in the driver, so PurgeInput has to read them in
  // before it can drop them.
  ASSERT_EQ(write(in[1], "old", 3), 3);
  port->PurgeInput();
  EXPECT_EQ(port->Peek(), -1);

  port.reset();
  EXPECT_EQ(fcntl(in[0], F_GETFL) & O_NONBLOCK, 0);  // blocking mode given back
  EXPECT_EQ(fcntl(out[1], F_GETFL) & O_NONBLOCK, 0);
}

// A slow reader at the other end of the pipe: the count of bytes still to
// leave falls as it reads.
TEST_F(PipeLineTest, UnsentFallsAsTheReaderReads) {
  EXPECT_EQ(port->Unsent(), 0u);
  size_t sent = 0;
  // Transmit refuses a byte only once the pipe and the driver's buffer are both full.
  while (port->Transmit('p')) {
    ++sent;
  }
  // Only the driver's buffer counts here; what the pipe itself holds is part of `sent` but not of
  // `full`.
  const size_t full = port->Unsent();
  EXPECT_GT(full, 1u);
  size_t before = full, got = 0;
  char chunk[8192];
  while (port->Unsent() > 0) {
    const ssize_t n = read(out[0], chunk, sizeof chunk);
    ASSERT_GT(n, 0);
    got += static_cast<size_t>(n);
    // Unsent only looks, so this wait, its deadline already reached, is what lets the clock poll
    // the output side and flush into the room just made.
    clock.WaitForActivity(clock.Now());
    const size_t now = port->Unsent();
    EXPECT_LT(now, before) << "after " << got << " bytes read";
    before = now;
  }
  EXPECT_TRUE(port->TransmitterEmpty());
  port.reset();
  // The write end out[1] stays open, so the pipe would never report an end: counting up to `sent`
  // keeps the last read from blocking.
  while (got < sent) {
    const ssize_t n = read(out[0], chunk, sizeof chunk);
    ASSERT_GT(n, 0);
    got += static_cast<size_t>(n);
  }
}

// The line is the board's: whatever flags its descriptors had (blocking or
// not, appending or not), they have them again when the door lets go, also
// where one descriptor serves both ways, as a socket handed down does.
TEST(StdioSerialTest, TheDescriptorsFlagsAreGivenBackAsTheyWere) {
  TempDir dir;
  struct Line {
    const char* name;
    int in;
    int out;
  };
  int pipe_in[2], sockets[2], plain[2];
  ASSERT_EQ(pipe(pipe_in), 0);
  ASSERT_EQ(pipe(plain), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  const int appended = open(dir.Path("out").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  ASSERT_GE(appended, 0);
  fcntl(pipe_in[0], F_SETFL, fcntl(pipe_in[0], F_GETFL) | O_NONBLOCK);
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.ok());
  const int tty_in = open(terminal.slave_path().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  const int tty_out = open(terminal.slave_path().c_str(), O_WRONLY | O_NOCTTY | O_APPEND);
  const int tty_both = open(terminal.slave_path().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(tty_in, 0);
  ASSERT_GE(tty_out, 0);
  ASSERT_GE(tty_both, 0);
  const Line lines[] = {
      {"a pipe left non-blocking, a file appended to", pipe_in[0], appended},
      {"a pipe with no flags at all (0, as standard input often has)", plain[0], plain[1]},
      {"one socket both ways", sockets[1], sockets[1]},
      {"a terminal opened twice", tty_in, tty_out},
      {"a terminal opened once", tty_both, tty_both},
  };
  for (const Line& line : lines) {
    SCOPED_TRACE(line.name);
    const int in_flags = fcntl(line.in, F_GETFL);
    const int out_flags = fcntl(line.out, F_GETFL);
    RealClock clock;
    std::string error;
    auto port = OpenStdioSerial(line.in, line.out, &clock, &error);
    ASSERT_NE(port, nullptr) << error;
    EXPECT_NE(fcntl(line.in, F_GETFL) & O_NONBLOCK, 0) << "the door reads without blocking";
    ASSERT_TRUE(port->Transmit('x'));
    port.reset();
    EXPECT_EQ(fcntl(line.in, F_GETFL), in_flags);
    EXPECT_EQ(fcntl(line.out, F_GETFL), out_flags);
  }
  for (int fd : {pipe_in[0], pipe_in[1], plain[0], plain[1], sockets[0], sockets[1], appended,
                 tty_in, tty_out, tty_both}) {
    close(fd);
  }
}

// The first Transmit finds the pipe broken, drops its byte and still returns true; the second
// returns before any write. With the buffer emptied, TransmitterEmpty is true and the destructor
// skips its polling loop.
TEST(StdioSerialTest, ReaderGoneIsNoSigpipeAndNothingWaits) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  close(out[0]);  // nobody reads the door's output
  std::string error;
  auto port = OpenStdioSerial(in[0], out[1], nullptr, &error);
  ASSERT_NE(port, nullptr) << error;
  EXPECT_TRUE(port->Transmit('x'));  // default SIGPIPE would end the test here
  EXPECT_TRUE(port->Transmit('y'));
  EXPECT_TRUE(port->TransmitterEmpty());
  port.reset();
  for (int fd : {in[0], in[1], out[1]}) {
    close(fd);
  }
}

TEST(StdioSerialTest, PipesThatCloseAreALostCarrier) {
  for (bool input_ends : {true, false}) {
    SCOPED_TRACE(input_ends ? "end of input" : "output's reader gone");
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    std::string error;
    auto port = OpenStdioSerial(in[0], out[1], nullptr, &error);
    ASSERT_NE(port, nullptr) << error;
    EXPECT_FALSE(port->HasModemLines());
    EXPECT_TRUE(port->Carrier());
    // Closing in[1] gives the port an end of input, which Carrier finds by reading. A lost reader
    // shows only when something is written, hence the Transmit below.
    close(input_ends ? in[1] : out[0]);
    if (!input_ends) {
      port->Transmit('x');
    }
    EXPECT_FALSE(port->Carrier());
    port.reset();
    // The end closed above is left out, as a second close could hit a descriptor number reused
    // since.
    for (int fd : {in[0], input_ends ? out[0] : in[1], out[1]}) {
      close(fd);
    }
  }
}

// Whatever the line is, without modem lines the door learns what it is:
// carrier there would read present with nobody behind it.
TEST(StdioSerialTest, ALineWithoutModemLinesSaysWhatItIs) {
  int pipe_ends[2], sockets[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  const std::string file_name = testing::TempDir() + "stdio_line_file";
  const int file = open(file_name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  const int null = open("/dev/null", O_RDWR);
  PseudoTerminal pty;
  ASSERT_TRUE(pty.ok());
  const int terminal = open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY);
  struct Case {
    int fd;
    const char* kind;
  };
  for (const Case& c : {Case{pipe_ends[0], "a pipe"}, Case{sockets[0], "a socket"},
                        Case{file, "a file"}, Case{null, "a device that is no terminal"},
                        Case{terminal, "a terminal without modem lines"}}) {
    SCOPED_TRACE(c.kind);
    ASSERT_GE(c.fd, 0);
    std::string error;
    auto port = OpenStdioSerial(c.fd, c.fd == pipe_ends[0] ? pipe_ends[1] : c.fd, nullptr, &error);
    ASSERT_NE(port, nullptr) << error;
    EXPECT_EQ(port->LineWithoutCarrier(), c.kind);
  }
  for (int fd : {pipe_ends[0], pipe_ends[1], sockets[0], sockets[1], file, null, terminal}) {
    close(fd);
  }
  unlink(file_name.c_str());
}

TEST(StdioSerialTest, TerminalThatHangsUpIsALostCarrier) {
  PseudoTerminal line;
  ASSERT_TRUE(line.ok());
  int fd = open(line.slave_path().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  std::string error;
  auto port = OpenStdioSerial(fd, fd, nullptr, &error);
  ASSERT_NE(port, nullptr) << error;
  EXPECT_TRUE(port->Carrier());
  line.CloseMaster();
  // On a terminal Carrier does not read, unlike on a pipe, so a read or write must meet the
  // hang-up first.
  EXPECT_EQ(port->Peek(), -1);  // the read that finds the line gone
  EXPECT_FALSE(port->Carrier());
  EXPECT_FALSE(port->HasModemLines());
  port.reset();
  close(fd);
}

TEST(StdioSerialTest, TerminalGetsTheTermiosDriverWithClocal) {
  PseudoTerminal line;
  ASSERT_TRUE(line.ok());
  int fd = open(line.slave_path().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  termios t;
  tcgetattr(fd, &t);
  // CLOCAL is cleared beforehand so that finding it set later proves the driver did it.
  t.c_cflag &= ~CLOCAL;
  tcsetattr(fd, TCSANOW, &t);
  RealClock clock;
  std::string error;
  auto port = OpenStdioSerial(fd, fd, &clock, &error);
  ASSERT_NE(port, nullptr) << error;
  // The settings belong to the terminal, so they can be read back through the test's own
  // descriptor.
  tcgetattr(fd, &t);
  EXPECT_NE(t.c_cflag & CLOCAL, 0u);
  EXPECT_EQ(t.c_lflag & ECHO, 0u);
  EXPECT_TRUE(port->Carrier());
  ASSERT_TRUE(port->Transmit('z'));
  EXPECT_EQ(line.Read(1), "z");
  port.reset();
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  close(fd);
}

// Waits must not spin: with nothing to do, a wait sleeps until its deadline
// instead of waking again and again. How many times waiting until a
// deadline 300 ms away returns before it: once or twice.
int WakesBefore(RealClock& clock) {
  const MonoTime deadline = clock.Now() + std::chrono::milliseconds(300);
  int wakes = 0;
  while (clock.Now() < deadline && wakes < 1000) {
    clock.WaitForActivity(deadline);
    ++wakes;
  }
  return wakes;
}

// An output pipe always has room: with nothing to send it is not watched.
TEST_F(PipeLineTest, NothingToSendNothingToReadSleepsUntilTheDeadline) {
  EXPECT_LE(WakesBefore(clock), 3);
  ASSERT_TRUE(port->Transmit('x'));
  EXPECT_LE(WakesBefore(clock), 3) << "after the byte went out";
  char byte = 0;
  EXPECT_EQ(read(out[0], &byte, 1), 1);
  EXPECT_EQ(byte, 'x');
}

// The sender is held back by the pipe once the driver holds its limit: it
// reads no more and no longer asks for input, however much waits.
TEST_F(PipeLineTest, AReceiveBufferAtItsLimitAsksForNoMore) {
  const size_t more = 4096;
  const std::vector<char> bytes(ReceiveBuffer::kLimit + more, 'y');
  ASSERT_EQ(write(in[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  EXPECT_LE(WakesBefore(clock), 3);
  int left = 0;
  ASSERT_EQ(ioctl(in[0], FIONREAD, &left), 0);
  EXPECT_EQ(static_cast<size_t>(left), more);
  EXPECT_EQ(port->Receive(), 'y');
}

}  // namespace
}  // namespace tornelle
