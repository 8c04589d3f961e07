/*
 * Plays typed lines to EditPhoneNumber and compares three things: the number returned, the exact
 * text the caller sees, and the DataPhone field of the record. Pass builds the expected text of
 * one round of the dialogue, so a test with several rounds joins several of them, with a refusal
 * notice in between where one is due. The last test reaches the same dialogue through PhoneMenu.
 */
#include "phone/phone_entry.h"

#include <cctype>

#include "phone/phone_menu.h"
#include "phone/phone_rules.h"
#include "testing/phone_test_fixture.h"

namespace tornelle {
namespace {

constexpr char kOnFile[] = "905-555-2222";

class PhoneEntryTest : public PhoneTest {
 protected:
  PhoneEntryTest() {
    // A known number on file lets the tests tell a record that was left alone from one that was
    // rewritten.
    run.ExitInfo.SetString(ExitInfoRecord::kDataPhone, 12, kOnFile);
    run.Config.EditAllowed = true;
  }
  /// Runs the dialogue; the number it returned.
  std::string Edit(const std::vector<std::string>& answers) {
    Answer(answers);
    // This text stays if the run ends before the dialogue returns, so it cannot be mistaken for an
    // empty number.
    std::string number = "(not returned)";
    EXPECT_EQ(
        EndingOf(run, [&] { number = EditPhoneNumber(run.dialogue, run.Config, run.ExitInfo); }),
        kNotEnded);
    return number;
  }
  /// One pass of the dialogue as the caller sees it: the typing echoed,
  /// then shown back upper-cased without its last character.
  static std::string Pass(const std::string& typed, const std::string& answer) {
    std::string shown = typed.substr(0, typed.size() - 1);
    for (char& c : shown) {
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return "\r\nEnter New Phone Number: " + typed + "\r\nYou entered " + shown +
           "\r\nIs this correct? " + answer;
  }
};

TEST_F(PhoneEntryTest, ConfirmedNumberIsReturnedAndTheRecordKeptWithEditPhoneOne) {
  EXPECT_EQ(Edit({"555-1234\r", "y\r"}), "555-1234");
  EXPECT_EQ(Sent(), Pass("555-1234\r", "y\r"));
  EXPECT_EQ(run.ExitInfo.DataPhone(), kOnFile);
}

TEST_F(PhoneEntryTest, AnythingButYesAsksAgain) {
  // Only a first letter Y confirms: n, a bare Enter and x each start over with a new number, and
  // "Yes" is as good as "Y".
  EXPECT_EQ(
      Edit({"555-1111\r", "n\r", "555-2222\r", "\r", "555-3333\r", "x\r", "555-4444\r", "Yes\r"}),
      "555-4444");
  EXPECT_EQ(Sent(), Pass("555-1111\r", "n\r") + Pass("555-2222\r", "\r") +
                        Pass("555-3333\r", "x\r") + Pass("555-4444\r", "Yes\r"));
}

// The first digit after the long-distance 1 counts, whatever stands before it.
TEST_F(PhoneEntryTest, AOneFirstIsRefusedAfterTheQuestionWhateverTheAnswer) {
  // Behind the long-distance 1 both numbers begin with another 1. The second is answered with N
  // and still gets the notice, because the rules are tested after the answer is read.
  EXPECT_EQ(Edit({"1-155-1234\r", "Y\r", "(1)1551234\r", "N\r", "555-1234\r", "Y\r"}), "555-1234");
  const std::string refusal = "\r\n" + std::string(kTypedStartsWithOne);
  EXPECT_EQ(Sent(), Pass("1-155-1234\r", "Y\r") + refusal + Pass("(1)1551234\r", "N\r") + refusal +
                        Pass("555-1234\r", "Y\r"));
}

TEST_F(PhoneEntryTest, WhatIsNoPhoneNumberIsRefusedWithANotice) {
  struct Case {
    const char* typed;
    std::string_view notice;
  };
  // Length is judged before the first digit: "0" and "12" get the length notice, and the notice
  // for a zero needs a number of full length, such as the seven digits of "012-3456".
  const std::vector<Case> cases = {
      {"---", kTypedWrongLength},
      {"()", kTypedWrongLength},
      {"555", kTypedWrongLength},
      {"12", kTypedWrongLength},
      {"911", kTypedWrongLength},
      {"0", kTypedWrongLength},
      {"555-12349", kTypedWrongLength},
      {"217000005551234", kTypedWrongLength},
      {"2170009761234", kTypedWrongLength},
      {"012-3456", kTypedStartsWithZero},
      {"-0123456789", kTypedStartsWithZero},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    run.line.OpenPort(run.Platform.ports, PortDeviceName(run.Config));
    // The text sent up to here is left out, so that the comparison covers this case alone.
    const size_t mark = Sent().size();
    EXPECT_EQ(Edit({std::string(c.typed) + "\r", "Y\r", "555-1234\r", "Y\r"}), "555-1234");
    EXPECT_EQ(Sent().substr(mark), Pass(c.typed + std::string("\r"), "Y\r") + "\r\n" +
                                       std::string(c.notice) + Pass("555-1234\r", "Y\r"));
  }
}

// A leading 1 is the long-distance prefix: the number is taken, as typed.
TEST_F(PhoneEntryTest, ALeadingOneIsTakenAsThePrefix) {
  for (const char* typed : {"1-217-555-1234", "-12175551234", "(1)2175551234", "1 555 1234"}) {
    // The 1 and the separators come back unchanged, since the long-distance decision later looks
    // for that 1 in the number as written.
    EXPECT_EQ(Edit({std::string(typed) + "\r", "Y\r"}), typed);
  }
}

TEST_F(PhoneEntryTest, NumbersAModemWouldObeyAreRefused) {
  // Unsafe characters are judged before the length: "555;ATH" has only three digits, yet the
  // notice is the one for characters. The small w is refused like the capital one.
  for (const char* typed : {"555;ATH", "555w1234", "555W1234", "555,1234", "WORKPHONE", "*70"}) {
    SCOPED_TRACE(typed);
    run.line.OpenPort(run.Platform.ports, PortDeviceName(run.Config));
    const size_t mark = Sent().size();
    EXPECT_EQ(Edit({std::string(typed) + "\r", "Y\r", "555-1234\r", "Y\r"}), "555-1234");
    // The caller's typing is echoed and shown back once; after the refusal
    // the number goes nowhere.
    EXPECT_EQ(Sent().substr(mark), Pass(typed + std::string("\r"), "Y\r") + "\r\n" +
                                       std::string(kTypedNotDialSafe) + Pass("555-1234\r", "Y\r"));
  }
  EXPECT_EQ(run.ExitInfo.DataPhone(), kOnFile);
}

// The data phone becomes the number as it is dialled and recorded, in a
// form that fits its 12 characters; the call-back uses what was typed.
TEST_F(PhoneEntryTest, EditPhoneTwoStoresTheNumberAsDialled) {
  run.Config.EditPermanent = true;
  run.Config.AreaCodes = {"217"};
  struct Case {
    const char* typed;
    const char* stored;
  };
  // "555 1234" gets the board's own 217 in front, while "1(309) 555 1234" loses its 1 and keeps
  // its own area code. What is returned is still the typed form.
  for (const Case& c : {Case{"555 1234", "217-555-1234"}, Case{"1(309) 555 1234", "309-555-1234"},
                        Case{"-12175551234", "217-555-1234"}}) {
    SCOPED_TRACE(c.typed);
    run.line.OpenPort(run.Platform.ports, PortDeviceName(run.Config));
    const size_t mark = Sent().size();
    EXPECT_EQ(Edit({std::string(c.typed) + "\r", "Y\r"}), c.typed);
    EXPECT_EQ(Sent().substr(mark),
              Pass(c.typed + std::string("\r"), "Y\r") +
                  "\r\nYour DATA Phone number will be changed permanently to " + c.stored);
    EXPECT_EQ(run.ExitInfo.DataPhone(), c.stored);
    // The field begins with a length byte; "217-555-1234" fills all 12 characters.
    EXPECT_EQ(run.ExitInfo.bytes()[ExitInfoRecord::kDataPhone], 12);
  }

  run.Config.AreaCodes.clear();  // no own area code: seven digits stay seven
  EXPECT_EQ(Edit({"5551234\r", "Y\r"}), "5551234");
  EXPECT_EQ(run.ExitInfo.String(ExitInfoRecord::kDataPhone, 12), "555-1234");
  // The text starts at byte 320, behind the length. Blanks fill it up to 12, so nothing of the
  // longer number stored before remains.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&run.ExitInfo.bytes()[320]), 12),
            "555-1234    ");
}

TEST_F(PhoneEntryTest, EmptyNumberIsReturnedAndStoredBlank) {
  run.Config.EditPermanent = true;
  // An empty number breaks no rule in this dialogue, so a Y is enough to return it, and the
  // permanent change then blanks the field.
  EXPECT_EQ(Edit({"\r", "Y\r"}), "");
  EXPECT_TRUE(Sent().ends_with("\r\nYour DATA Phone number will be changed permanently to "));
  EXPECT_EQ(run.ExitInfo.bytes()[ExitInfoRecord::kDataPhone], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&run.ExitInfo.bytes()[320]), 12),
            std::string(12, ' '));
}

TEST_F(PhoneEntryTest, SixteenCharactersEndTheLineAndTheLastIsDropped) {
  // The typed text has exactly 16 characters and no CR. The line ends by itself, the final 5 is
  // dropped in place of the CR, and the blank before it stays in the number returned.
  EXPECT_EQ(Edit({"(217) 555-1234 5", "Y\r"}), "(217) 555-1234 ");
}

TEST_F(PhoneEntryTest, MenuEditChoiceLeadsToTheDialogue) {
  run.Config.QuickPhones = {"DATAPHONE"};
  // The first E leads to an empty number, confirmed with Y; the second E gives a real one.
  Answer({"E\r", "\r", "Y\r", "E\r", "555-1234\r", "Y\r"});
  std::string chosen;
  EXPECT_EQ(EndingOf(run,
                     [&] {
                       chosen =
                           PhoneMenu(run.dialogue, run.line, fake.clock, run.Config, run.ExitInfo);
                     }),
            kNotEnded);
  EXPECT_EQ(chosen, "555-1234");
  const std::string menu =
      "\r\nI have one phone number for you:\r\n\r\n<1> 905-555-2222"
      "\r\n<A> Abort Validation Procedure\r\n<E> Edit Phone #\r\n"
      "\r\nSelect a Phone Number or Option: <1,A,E>: ";
  // An empty number is no choice: the menu comes again.
  EXPECT_EQ(Sent(), "\r\n" + menu + "E\r\r\n" + Pass("\r", "Y\r") + menu + "E\r\r\n" +
                        Pass("555-1234\r", "Y\r"));
}

}  // namespace
}  // namespace tornelle
