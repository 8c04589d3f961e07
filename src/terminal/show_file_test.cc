/*
 * Runs ShowFile on a fake platform and compares what reaches the port and the local display with
 * the text expected. The cases cover line ends, lines that cross the read blocks, a stalling port
 * and names that are not regular files. Single-run tests use the fixture's own TestRun; tests that
 * loop open a fresh one for each case, so output from one case cannot leak into the next.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "terminal/dialogue.h"
#include "testing/test_run.h"

namespace tornelle {
namespace {

class ShowFileTest : public ::testing::Test, protected TestRun {
 protected:
  void SetUp() override { Open(); }
  // Shows `contents` from a goodbye file.
  void Show(const std::string& contents) {
    fake.dir.Write("bye.txt", contents);
    run.dialogue.ShowFile("bye.txt");
  }
};

TEST_F(ShowFileTest, LinesGoToBothSidesWithCrLf) {
  // Must equal kBlock in show_file.cc, or the long cases below no longer meet the block ends.
  const std::string block(65536, 'x');  // the size the file is read in
  struct Case {
    std::string contents;
    std::string shown;
  };
  // A lone CR is no line end, so "no end but CR\r" still gets CR LF after it. In the first long
  // case 65533 x's and "ab" put the CR at offset 65535, the last byte of the first block, and the
  // LF in the next: the CR must be held back and sent with its LF.
  const Case cases[] = {
      {"one\r\ntwo\r\n", "one\r\ntwo\r\n"},
      {"unix\nends\n", "unix\r\nends\r\n"},
      {"no end", "no end\r\n"},
      {"no end but CR\r", "no end but CR\r\r\n"},
      {"last empty\r\n\r\n", "last empty\r\n\r\n"},
      {"", ""},
      {"lone\rcr\r\n", "lone\rcr\r\n"},
      {"\x1b[1m\xb0\x07\r\n", "\x1b[1m\xb0\x07\r\n"},
      // Lines across the blocks the file is read in, and longer than one.
      {block.substr(3) + "ab\r\ncd\n", block.substr(3) + "ab\r\ncd\r\n"},
      {block.substr(1) + "\r\n" + "e", block.substr(1) + "\r\ne\r\n"},
      {block + block + "z\n", block + block + "z\r\n"},
  };
  for (const Case& c : cases) {
    TestRun t;
    t.Open();
    t.fake.dir.Write("bye.txt", c.contents);
    t.run.dialogue.ShowFile("bye.txt");
    EXPECT_EQ(t.fake.port.sent(), c.shown) << c.contents.size() << " bytes";
    EXPECT_EQ(t.fake.display.stream, c.shown) << c.contents.size() << " bytes";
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
  // Odd steps stall the port and even ones free it. The last step, 399, stalls it at 39.9 s, so
  // the release at 40 s is needed for the output to finish.
  for (int i = 1; i < 400; ++i) {
    fake.port.SetStalledAt(Seconds(0.1 * i), i % 2 == 1);
  }
  fake.port.SetStalledAt(Seconds(40), false);
  Show(contents);
  EXPECT_EQ(fake.port.sent(), expected);
  EXPECT_TRUE(fake.port.TransmitterEmpty());
}

TEST_F(ShowFileTest, LinesOfEveryEndingGoOutWholeAcrossBlocks) {
  // Blocks of lines that all end in CR LF go as they are, others are built:
  // a lone LF in the first, in a later and in the last line of a big file.
  for (size_t lone : {size_t{0}, size_t{3}, size_t{2500}, size_t{4999}, size_t{99999}}) {
    std::string contents, expected;
    for (size_t i = 0; i < 5000; ++i) {
      // The 0 to 96 dots vary the line lengths, so block ends fall at different places within
      // lines. The file comes to about 290,000 bytes, more than four blocks. With `lone` at 99999
      // no line has a lone LF.
      std::string line = "line " + std::to_string(i) + std::string(i % 97, '.');
      contents += line + (i == lone ? "\n" : "\r\n");
      expected += line + "\r\n";
    }
    TestRun t;
    t.Open();
    t.fake.dir.Write("bye.txt", contents);
    t.run.dialogue.ShowFile("bye.txt");
    // A plain comparison keeps a failure from printing both long strings.
    EXPECT_TRUE(t.fake.port.sent() == expected) << "lone LF in line " << lone;
    EXPECT_TRUE(t.fake.display.stream == expected) << "lone LF in line " << lone;
  }
}

TEST_F(ShowFileTest, ReturnsOnceTheLastLineHasLeftThePort) {
  fake.port.SetStalled(true);
  fake.port.SetStalledAt(Seconds(5), false);
  Show("a\r\nb\r\n");
  EXPECT_EQ(fake.port.sent(), "a\r\nb\r\n");
  // Nothing can leave before 5 s, so an earlier clock would mean ShowFile returned without
  // draining.
  EXPECT_GE(fake.clock.Now(), Seconds(5));
}

TEST_F(ShowFileTest, LocalRunStillSendsToThePort) {
  MakeLocal();
  Show("hello\r\n");
  EXPECT_EQ(fake.port.sent(), "hello\r\n");
}

// Neither a FIFO nor a device is waited for or read from.
TEST_F(ShowFileTest, AnythingButARegularFileEndsTheRunAsMissing) {
  // The FIFO has no writer and /dev/zero has no end: a blocking open of the one or reading the
  // other to its end would hang the test.
  ASSERT_EQ(mkfifo(fake.dir.Path("fifo.txt").c_str(), 0644), 0);
  ASSERT_EQ(symlink("/dev/zero", fake.dir.Path("zero.txt").c_str()), 0);
  ASSERT_EQ(mkdir(fake.dir.Path("dir.txt").c_str(), 0755), 0);
  for (const std::string name : {"fifo.txt", "zero.txt", "dir.txt", "missing.txt"}) {
    TestRun t;
    t.Open();
    // Moves the entry itself, the link and not its target, into this run's directory.
    // "missing.txt" was never made, so its rename has to fail.
    ASSERT_EQ(rename(fake.dir.Path(name).c_str(), t.fake.dir.Path(name).c_str()),
              name == "missing.txt" ? -1 : 0);
    EXPECT_EQ(
        EndingOf(t.run, [&] { t.run.dialogue.ShowFile(name, Ending::kValidationFileMissing); }),
        kExitFileMissing)
        << name;
    EXPECT_NE(t.fake.display.stream.find("Could not open " + name + " - aborting run."),
              std::string::npos)
        << name;
  }
}

}  // namespace
}  // namespace tornelle
