/*
 * Runs PhoneMenu and HandOverNumber against a fake port, clock and screen and checks how the run
 * ended, which number came back and what was sent. The caller's answers are queued before a run
 * starts, and the menu then reads them one by one until it returns a number or the run ends.
 * Output from Sent() piles up over a test, so tests that loop over cases note its length first and
 * look only at what follows. A run that ends closes the port, and the next case has to open it
 * again.
 */
#include "phone/phone_menu.h"

#include <algorithm>

#include "phone/phone_rules.h"
#include "testing/phone_test_fixture.h"

namespace tornelle {
namespace {

// Both numbers are 12 characters long, which just fits the length of 12 given to SetString.
constexpr char kHome[] = "416-555-1111";
constexpr char kData[] = "905-555-2222";

class PhoneMenuTest : public PhoneTest {
 protected:
  PhoneMenuTest() {
    run.ExitInfo.SetString(ExitInfoRecord::kHomePhone, 12, kHome);
    run.ExitInfo.SetString(ExitInfoRecord::kDataPhone, 12, kData);
  }
  // Runs the menu; the number it returns is `chosen`.
  int Menu() {
    // An abort leaves PhoneMenu by exception, before the assignment below. Without the clearing, a
    // number from an earlier case would still stand here.
    chosen.clear();
    return EndingOf(run, [&] {
      chosen = PhoneMenu(run.dialogue, run.line, fake.clock, run.Config, run.ExitInfo);
    });
  }
  std::string chosen;
};

// The caller's answers come back as the line input echoes them.
constexpr char kAbortEnding[] = "A\r\r\n\r\n\r\nReturning you to the BBS...\r\n";

TEST_F(PhoneMenuTest, MenuAsShownForEachCountWithAndWithoutEditing) {
  struct Case {
    std::vector<std::string> quick_phones;
    bool edit;
    const char* menu;
  };
  // The last case has a lower-case name, which is upper-cased before it is replaced, and a third
  // slot, which is dropped because two numbers are the limit.
  const std::vector<Case> cases = {
      {{},
       false,
       "\r\nI havefor you:\r\n"
       "\r\n<A> Abort Validation Procedure\r\n"
       "\r\nSelect a Phone Number or Option:  "},
      {{},
       true,
       "\r\nI havefor you:\r\n"
       "\r\n<A> Abort Validation Procedure\r\n"
       "<E> Edit Phone #\r\n"
       "\r\nSelect a Phone Number or Option:  "},
      {{"HOMEPHONE"},
       false,
       "\r\nI have one phone number for you:\r\n"
       "\r\n<1> 416-555-1111"
       "\r\n<A> Abort Validation Procedure\r\n"
       "\r\nSelect a Phone Number or Option: <1,A,E>: "},
      {{"HOMEPHONE"},
       true,
       "\r\nI have one phone number for you:\r\n"
       "\r\n<1> 416-555-1111"
       "\r\n<A> Abort Validation Procedure\r\n"
       "<E> Edit Phone #\r\n"
       "\r\nSelect a Phone Number or Option: <1,A,E>: "},
      {{"HOMEPHONE", "DATAPHONE"},
       false,
       "\r\nI have two phone numbers for you:\r\n"
       "\r\n<1> 416-555-1111"
       "\r\n<2> 905-555-2222"
       "\r\n<A> Abort Validation Procedure\r\n"
       "\r\nSelect a Phone Number or Option: <1,2,A,E>: "},
      {{"dataphone", "HOMEPHONE", "WORKPHONE"},
       true,
       "\r\nI have two phone numbers for you:\r\n"
       "\r\n<1> 905-555-2222"
       "\r\n<2> 416-555-1111"
       "\r\n<A> Abort Validation Procedure\r\n"
       "<E> Edit Phone #\r\n"
       "\r\nSelect a Phone Number or Option: <1,2,A,E>: "},
  };
  std::string log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.menu);
    run.Config.QuickPhones = c.quick_phones;
    run.Config.EditAllowed = c.edit;
    // The abort of the case before closed the port, as the IsOpen check below shows.
    run.line.OpenPort(run.Platform.ports, PortDeviceName(run.Config));
    fake.clock.SetLocal({2026, 12, 20, 14, 3, 0});
    const size_t mark = Sent().size();
    Answer({"A\r"});
    EXPECT_EQ(Menu(), kExitUserAbort);
    // The first CR LF is the one PhoneMenu sends once, before the first menu.
    EXPECT_EQ(Sent().substr(mark), "\r\n" + std::string(c.menu) + kAbortEnding);
    EXPECT_FALSE(run.line.IsOpen());
    log += LogLine('*', " - USER ABORT    - John Doe");
  }
  // Comparing after the loop also catches a missing, doubled or misplaced log line.
  EXPECT_EQ(LogLines(), log);
}

TEST_F(PhoneMenuTest, ChoosesAnOfferedNumber) {
  struct Case {
    std::vector<std::string> quick_phones;
    std::vector<std::string> answers;
    std::string chosen;
    int menus_shown;
  };
  // In the case with five answers one number is offered. "2" is above that count and becomes
  // unusable, while "0", the empty line and "z" are no menu choices, so the fifth menu takes the
  // "1".
  const std::vector<Case> cases = {
      {{"HOMEPHONE", "DATAPHONE"}, {"1\r"}, kHome, 1},
      {{"HOMEPHONE", "DATAPHONE"}, {"2\r"}, kData, 1},
      {{"HOMEPHONE", "HOMEPHONE"}, {"2\r"}, kHome, 1},
      {{"DATAPHONE"}, {"1xyz\r"}, kData, 1},  // only the first character counts
      {{"DATAPHONE"}, {"2\r", "0\r", "\r", "z\r", "1\r"}, kData, 5},
      {{"555-0199"}, {"1\r"}, "555-0199", 1},
      {{"1-555-0199"}, {"1\r"}, "1-555-0199", 1},  // the long-distance 1
      // No phone number, or a service code: chosen, for the screening to refuse.
      {{"911"}, {"1\r"}, "911", 1},
      {{"555-12349"}, {"1\r"}, "555-12349", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers.front());
    run.Config.QuickPhones = c.quick_phones;
    const size_t mark = Sent().size();
    Answer(c.answers);
    EXPECT_EQ(Menu(), kNotEnded);
    EXPECT_EQ(chosen, c.chosen);
    std::string sent = Sent().substr(mark);
    int menus = 0;
    // Stepping one past each hit keeps find from returning the same place for ever.
    for (size_t at = 0; (at = sent.find("I have", at)) != std::string::npos; ++at) {
      ++menus;
    }
    EXPECT_EQ(menus, c.menus_shown);
    // Each answer is followed by a line end, and nothing else is said.
    EXPECT_TRUE(sent.ends_with(c.answers.back() + "\r\n")) << sent;
  }
}

// With nothing offered, "1" and "2" must be turned away in AskChoice, because ActOn would index
// the empty list with them.
TEST_F(PhoneMenuTest, NumbersOnlyWhenOffered) {
  const size_t mark = Sent().size();
  Answer({"1\r", "2\r", "A\r"});
  EXPECT_EQ(Menu(), kExitUserAbort);
  const std::string menu =
      "\r\nI havefor you:\r\n\r\n<A> Abort Validation Procedure\r\n"
      "\r\nSelect a Phone Number or Option:  ";
  // After an answer come its echoed CR and then the CR LF from AskChoice, which makes "1\r\r\n".
  EXPECT_EQ(Sent().substr(mark),
            "\r\n" + menu + "1\r\r\n" + menu + "2\r\r\n" + menu + kAbortEnding);
}

// The "e" is echoed as typed but has to act as "E", which is the form the menu compares with. The
// refusal returns an empty number, so PhoneMenu asks again.
TEST_F(PhoneMenuTest, EditingNotAllowedRingsTheCallerAndPauses) {
  run.Config.QuickPhones = {"HOMEPHONE"};
  Answer({"e\r", "1\r"});
  EXPECT_EQ(Menu(), kNotEnded);
  const std::string menu =
      "\r\nI have one phone number for you:\r\n\r\n<1> 416-555-1111"
      "\r\n<A> Abort Validation Procedure\r\n"
      "\r\nSelect a Phone Number or Option: <1,A,E>: ";
  EXPECT_EQ(Sent(), "\r\n" + menu + "e\r\r\nOption Not Available!\a" + menu + "1\r\r\n");
  // The bell goes to the caller only.
  EXPECT_EQ(fake.display.stream.find('\a'), std::string::npos);
  EXPECT_NE(fake.display.stream.find("Option Not Available!"), std::string::npos);
  // The menu comes again a second later (18 ticks).
  const auto& log = fake.port.sent_log();
  // The log holds the time of each byte sent. The byte after the bell opens the next menu, so the
  // gap between the two is the pause.
  auto bell = std::find_if(log.begin(), log.end(), [](const auto& s) { return s.byte == '\a'; });
  ASSERT_NE(bell, log.end());
  ASSERT_NE(bell + 1, log.end());
  // 18 ticks at 18.2 a second are about 0.989 seconds, so the pause may fall a little short of a
  // full second.
  EXPECT_GE((bell + 1)->at - bell->at, TicksToDuration(18));
  EXPECT_LT((bell + 1)->at - bell->at, Seconds(1.1));
}

TEST_F(PhoneMenuTest, NumberOnFileThatBreaksARuleIsRefused) {
  struct Case {
    const char* on_file;
    std::string_view message;
  };
  // "1-155-1234" loses its long-distance 1 and leaves 1551234, seven digits that begin with 1. The
  // numbers with letters, ";" or "," fail on those characters before any digit is counted.
  const std::vector<Case> cases = {
      {"1-155-1234", kChosenStartsWithOne}, {"(1)1551234", kChosenStartsWithOne},
      {"WORKPHONE", kChosenNotDialSafe},    {"555;ATDT911", kChosenNotDialSafe},
      {"555W1234", kChosenNotDialSafe},     {"555,,1234", kChosenNotDialSafe},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.on_file);
    run.Config.QuickPhones = {c.on_file};
    run.line.OpenPort(run.Platform.ports, PortDeviceName(run.Config));
    const size_t mark = Sent().size();
    // A refused number counts as no choice and the menu returns, so the "A" is needed to end the
    // run.
    Answer({"1\r", "A\r"});
    EXPECT_EQ(Menu(), kExitUserAbort);
    const std::string sent = Sent().substr(mark);
    const std::string refusal = "1\r\r\n\r\n" + std::string(c.message) + "\r\nI have";
    EXPECT_NE(sent.find(refusal), std::string::npos) << sent;
    EXPECT_EQ(chosen, "");
  }
}

// An empty number has the wrong length, a fault the menu passes on without a message. PhoneMenu
// then sees an empty string, which means no choice, and asks again. The empty slot keeps its
// place, so HOMEPHONE is still number 2.
TEST_F(PhoneMenuTest, EmptyNumberOnFileShowsTheMenuAgainAtOnce) {
  run.ExitInfo.SetString(ExitInfoRecord::kDataPhone, 12, "");
  run.Config.QuickPhones = {"DATAPHONE", "HOMEPHONE"};
  Answer({"1\r", "2\r"});
  EXPECT_EQ(Menu(), kNotEnded);
  EXPECT_EQ(chosen, kHome);
  const std::string menu =
      "\r\nI have two phone numbers for you:\r\n\r\n<1> \r\n<2> 416-555-1111"
      "\r\n<A> Abort Validation Procedure\r\n"
      "\r\nSelect a Phone Number or Option: <1,2,A,E>: ";
  EXPECT_EQ(Sent(), "\r\n" + menu + "1\r\r\n" + menu + "2\r\r\n");
}

TEST_F(PhoneMenuTest, HandOverSetsTheDialStringAndTheStatusLine) {
  const std::string number = "(416)555-1234";
  const Screening call = HandOverNumber(number, run.status, run.line);
  EXPECT_EQ(call.SelectedNumber, number);
  EXPECT_EQ(call.DialString, number);
  EXPECT_EQ(call.LongDistanceAnswer, 0);
  // DISPLAY is not yet DIRECT here, so the status line stays blank.
  EXPECT_EQ(run.screen.image().RowText(0, 25), std::string(80, ' '));

  run.Config.DISPLAY = "DIRECT";
  run.screen.SetTextAttribute(0x1E);
  HandOverNumber(number, run.status, run.line);
  // Offset 35 in the row text is column 36. The label takes 7 characters and the number 13, and
  // the 21st is the blank after them.
  EXPECT_EQ(run.screen.image().RowText(0, 25).substr(35, 21), "Phone: (416)555-1234 ");
  EXPECT_EQ(run.screen.image().At(0, 25, 36).attr, 0x1E);
  // Column 55 holds the last digit: 20 characters from column 36 on.
  EXPECT_EQ(run.screen.image().At(0, 25, 55).attr, 0x1E);
  EXPECT_EQ(run.screen.image().RowText(1, 25), std::string(80, ' '));

  // The carrier test inside HandOverNumber ends the run, so no Screening is returned.
  fake.port.SetCarrier(false);
  EXPECT_EQ(EndingOf(run, [&] { HandOverNumber(number, run.status, run.line); }), kExitCarrierLost);
}

}  // namespace
}  // namespace tornelle
