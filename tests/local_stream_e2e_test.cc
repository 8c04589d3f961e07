// The real `tornelle` program with its standard output a pipe, as the
// operator's plain stream: a caller who types terminal control sequences in
// the chat, at the menu and as a new number, with a name on file that holds
// one too. None of them reaches the stream as a control sequence; each is
// there in visible form, and the goodbye file's own colours arrive as the
// sysop wrote them.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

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

}  // namespace
}  // namespace tornelle
