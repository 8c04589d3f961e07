/*
 * Checks the text of the recorded lines, the search by kind, and the copies that go to a file and
 * a listener. The times are made up and passed in, so the stamps are exact and no test waits. The
 * file test works in a temporary directory of its own and removes it at the end.
 */
#include "sim/event_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace tornelle::sim {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Seconds since the origin with three decimals, the kind, the detail.
TEST(EventLogTest, LinesCarryTheTimeSinceTheOrigin) {
  EventLog log(seconds(100));
  log.Add(seconds(100), "START", "offline");
  log.Add(seconds(100) + milliseconds(7), "HANGUP");
  log.Add(seconds(101) + milliseconds(500), "DTR", "off");
  log.Add(seconds(100) + seconds(3723) + milliseconds(42), "DTE", "\"ATZ\"");
  // Moves zero for later lines only; those already recorded keep their stamps, and 210 s now
  // prints as 10.000.
  log.SetOrigin(seconds(200));
  log.Add(seconds(210), "END");
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"0.000 START offline", "0.007 HANGUP", "1.500 DTR off",
                                      "3723.042 DTE \"ATZ\"", "10.000 END"}));
}

// Find takes a whole kind at the start: "DTR" is not "DTRX", nor a word
// further on.
TEST(EventLogTest, FindMatchesTheWholeKind) {
  EventLog log;
  log.Add(seconds(1), "DTR", "on");
  log.Add(seconds(2), "DTRX", "on");
  log.Add(seconds(3), "CALLER", "DTR dropped");
  log.Add(seconds(4), "DTR");
  EXPECT_EQ(log.Find("DTR"), (std::vector<std::string>{"DTR on", "DTR"}));
  EXPECT_TRUE(log.Find("CARRIER").empty());
}

// The file and the listener get each line as it is recorded.
TEST(EventLogTest, FileAndListenerSeeEveryLineAtOnce) {
  // An array, not a pointer to a literal, because mkdtemp writes the real name over the X's.
  char pattern[] = "/tmp/tornelle-event-log-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string path = std::string(pattern) + "/sim.log";
  // Opens the file afresh each time while the log still holds it open, so it sees just what has
  // been flushed.
  auto file_text = [&] {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  {
    EventLog log;
    std::vector<std::string> heard;
    log.SetListener([&](const std::string& line) { heard.push_back(line); });
    std::string error;
    ASSERT_TRUE(log.OpenFile(path, &error)) << error;
    log.Add(seconds(1), "START", "online 2400");
    EXPECT_EQ(file_text(), "1.000 START online 2400\n") << "flushed line by line";
    log.Add(seconds(2), "END");
    EXPECT_EQ(file_text(), "1.000 START online 2400\n2.000 END\n");
    EXPECT_EQ(heard, log.lines());

    // The directory does not exist, so the file cannot be created.
    EXPECT_FALSE(log.OpenFile(std::string(pattern) + "/no/such/sim.log", &error));
    EXPECT_EQ(error, std::string(pattern) + "/no/such/sim.log: No such file or directory");
    log.Add(seconds(3), "AFTER");
    EXPECT_EQ(file_text(), "1.000 START online 2400\n2.000 END\n3.000 AFTER\n")
        << "the open file is kept when another cannot be made";
  }
  unlink(path.c_str());
  rmdir(pattern);
}

}  // namespace
}  // namespace tornelle::sim
