// The real `tornelle` program with its standard output a pipe, as the
// operator's plain stream: a caller who types terminal control sequences in
// the chat, at the menu and as a new number, with a name on file that holds
// one too. None of them reaches the stream as a control sequence; each is
// there in visible form, and the goodbye file's own colours arrive as the
// sysop wrote them. A reader slower than the run gets the output whole, or
// with a notice where a part is missing that says how much.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "end_to_end_fixture_test.h"

namespace tornelle {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// 8-bit CSI and OSC in the chat, ended by ESC; an OSC title at the menu, a
// clipboard write (OSC 52) as the number; then a number that dials.
constexpr char kTypingCaller[] = R"(
caller-pause 0.3s
dial 555-4321 connect 2400 after 1s
script first-call
  expect "Select a Phone Number or Option: "
  expect "Here's Jane Sysop\r\n"
  send "\x9b2J\x9d0;chat\x07\e"
  expect "Returning you to Tornelle - Hit <ENTER> to continue!\r\n"
  send "\e]0;menu\x07\r"
  expect "Select a Phone Number or Option: "
  send "e\r"
  expect "Enter New Phone Number: "
  send "\e]52;c;eA==\x07\r"
  expect "Is this correct? "
  send "y\r"
  expect "Enter New Phone Number: "
  send "555-4321\r"
  expect "Is this correct? "
  send "y\r"
  expect "<Y/N>"
  send "N\r"
  expect "Press <ENTER>."
  send "\r"
end
script call-back
  expect "Please enter your password carefully: "
  send "secret\r"
end
)";

constexpr char kF1[] = {'\0', ';'};

// Appends what the pipe holds now.
void ReadWhatWaits(int fd, std::string* into) {
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
    into->append(buffer, static_cast<size_t>(n));
  }
}

TEST_F(EndToEndTest, ControlSequencesFromTheCallerNeverReachStandardOutput) {
  ExitInfoRecord caller = SampleCaller();
  caller.SetString(ExitInfoRecord::kUserName, 35, "John\x1b]0;name\aSmith");
  WriteFile("EXITINFO.BBS", caller.Image());
  const std::string goodbye = "\x1b[1;33mWelcome aboard.\x1b[0m\r\n";
  WriteFile("valid.txt", goodbye);
  StartSim(kTypingCaller);
  int keys[2], out[2];
  ASSERT_EQ(pipe2(keys, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC | O_NONBLOCK), 0);
  const pid_t door = StartDoor("EDITPHONE 1\r\n", keys[0], out[1]);
  close(keys[0]);
  close(out[1]);
  // The operator presses F1 once the caller sits at the menu.
  bool chat_asked = false;
  std::string shown;
  const int code = AwaitDoor(door, [&](pid_t) {
    if (!chat_asked && SimLog().find("CALLER matched \"Select a Phone") != std::string::npos) {
      chat_asked = write(keys[1], kF1, sizeof kF1) == sizeof kF1;
    }
    ReadWhatWaits(out[0], &shown);
  });
  ReadWhatWaits(out[0], &shown);
  close(keys[1]);
  close(out[0]);

  EXPECT_EQ(code, 0) << shown;
  EXPECT_THAT(LogLines(), ElementsAre("+ *TN* - VALIDATED     - John?]0;name?Smith at 5554321"));
  // The caller gets back what they typed, byte for byte.
  EXPECT_THAT(Transcript(), HasSubstr("\r\nYou entered \x1b]52;C;EA==\a\r\n"));

  EXPECT_THAT(shown, HasSubstr("Here's Jane Sysop\r\n¢2J¥0;chat•←"));
  EXPECT_THAT(shown, HasSubstr("\r\n←]0;menu•\r\r\n"));  // after the chat
  EXPECT_THAT(shown, HasSubstr("Enter New Phone Number: ←]52;c;eA==•\r"));
  EXPECT_THAT(shown, HasSubstr("\r\nYou entered ←]52;C;EA==•\r\n"));
  EXPECT_THAT(shown, HasSubstr("- John←]0;name•Smith  Springfield"));
  EXPECT_THAT(shown, HasSubstr("Calling John←]0;name•Smith at 5554321"));
  EXPECT_THAT(shown, HasSubstr("Hello John←]0;name•Smith...\r\n"));
  EXPECT_THAT(shown, HasSubstr(goodbye));
  EXPECT_THAT(shown, Not(HasSubstr("\2332J")));
  // Apart from the goodbye file's colours, the only control codes are the
  // door's own: line ends, and the form feed that closes the chat.
  std::string rest = shown;
  for (const std::string colour : {"\x1b[1;33m", "\x1b[0m"}) {
    const size_t at = rest.find(colour);
    ASSERT_NE(at, std::string::npos);
    rest.erase(at, colour.size());
  }
  for (char c : rest) {
    const auto code = static_cast<unsigned char>(c);
    EXPECT_TRUE((code >= 32 && code != 127) || c == '\r' || c == '\n' || c == '\f')
        << "control code " << int{code} << " on standard output";
  }
}

// Empty when `seen` is `whole` where each notice of dropped output stands
// for the bytes it names; otherwise what differs.
std::string CompareWithNoticedGaps(const std::string& whole, const std::string& seen) {
  static const std::regex notice(
      "\r\n\\[([0-9]+) bytes of local output were dropped here: they came faster than they "
      "were read\\.\\]\r\n");
  size_t at = 0;    // in `whole`
  size_t from = 0;  // in `seen`
  for (std::sregex_iterator gap(seen.begin(), seen.end(), notice), end; gap != end; ++gap) {
    const size_t before = static_cast<size_t>(gap->position()) - from;
    if (whole.compare(at, before, seen, from, before) != 0) {
      return "differs before the notice at " + std::to_string(gap->position());
    }
    at += before + std::stoul((*gap)[1]);
    from = static_cast<size_t>(gap->position() + gap->length());
  }
  if (whole.substr(at) != seen.substr(from)) {
    return "differs after " + std::to_string(from) +
           " bytes: " + std::to_string(whole.size() - at) + " expected, " +
           std::to_string(seen.size() - from) + " seen";
  }
  return "";
}

TEST_F(EndToEndTest, AReaderOfTenKilobytesASecondGetsTheWholeOutputOrWhereItIsMissing) {
  WriteFile("EXITINFO.BBS", SampleCaller(0).Image());
  std::string goodbye;
  for (int line = 0; goodbye.size() < 230'000; ++line) {
    goodbye +=
        "long-distance goodbye " + std::to_string(line) + std::string(line % 60, '=') + "\r\n";
  }
  WriteFile("ld.txt", goodbye);
  const std::string refused = "LONGDISTANCE NOLDCALL\r\n";
  // What the run shows, to a file that takes it all.
  ASSERT_EQ(RunDoor(refused, "1\rY\r"), 7);
  const std::string whole = ReadFile("door.out");
  ASSERT_THAT(whole, HasSubstr(goodbye));

  const int keys = open(Path("keys.in").c_str(), O_RDONLY | O_CLOEXEC);
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  fcntl(out[1], F_SETPIPE_SZ, 4096);  // what waits is the door's, not the pipe's
  const pid_t door = StartDoor(refused, keys, out[1]);
  close(keys);
  close(out[1]);
  std::string seen;
  std::thread reader([&] {
    char buffer[1024];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
      seen.append(buffer, static_cast<size_t>(n));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  EXPECT_EQ(AwaitDoor(door), 7);
  reader.join();
  close(out[0]);
  EXPECT_EQ(CompareWithNoticedGaps(whole, seen), "");
  EXPECT_NE(seen.find("bytes of local output were dropped here"), std::string::npos)
      << "a reader this slow cannot have taken it all";
}

}  // namespace
}  // namespace tornelle
