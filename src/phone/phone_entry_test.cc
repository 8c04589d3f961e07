/*
 * Drives the new-number dialogue with typed lines and compares the whole text sent, the number
 * returned and the DataPhone bytes in the drop-file record. Edit feeds the answers and runs
 * EditPhoneNumber; Pass builds the text of one round, so an expected dialogue is a chain of passes
 * with refusals between them. The last test enters through PhoneMenu to show how the menu treats
 * an empty result.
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
    // A known number on file lets the tests tell a kept record from a changed one.
    run.ExitInfo.SetString(ExitInfoRecord::kDataPhone, 12, kOnFile);
    run.Config.EditAllowed = true;
  }
  /// Runs the dialogue; the number it returned.
  std::string Edit(const std::vector<std::string>& answers) {
    Answer(answers);
    // An empty string is a valid result of the dialogue, so the start value has to be something
    // else.
    std::string number = "(not returned)";
    EXPECT_EQ(EndingOf(run, [&] { number = EditPhoneNumber(run); }), kNotEnded);
    return number;
  }
  /// One pass of the dialogue as the caller sees it: the typing echoed,
  /// then shown back upper-cased without its last character.
  static std::string Pass(const std::string& typed, const std::string& answer) {
    std::string shown = typed.substr(0, typed.size() - 1);
    for (char& c : shown) {
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // The echoed CR brings no line feed; each following prompt starts with its own "\r\n".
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
  // The first character of the answer decides, so "Yes" confirms, while an empty line or "x" drops
  // the number and asks for a new one.
  EXPECT_EQ(
      Edit({"555-1111\r", "n\r", "555-2222\r", "\r", "555-3333\r", "x\r", "555-4444\r", "Yes\r"}),
      "555-4444");
  EXPECT_EQ(Sent(), Pass("555-1111\r", "n\r") + Pass("555-2222\r", "\r") +
                        Pass("555-3333\r", "x\r") + Pass("555-4444\r", "Yes\r"));
}

TEST_F(PhoneEntryTest, LeadingOneIsRefusedAfterTheQuestionWhateverTheAnswer) {
  // The rules are tested after the answer is read, so a refused number still uses up one answer
  // line. The refusal appears after N as well as after Y.
  EXPECT_EQ(Edit({"1-555-1234\r", "Y\r", "1-555-1234\r", "N\r", "555-1234\r", "Y\r"}), "555-1234");
  const std::string refusal = "\r\n" + std::string(kTypedStartsWithOne);
  EXPECT_EQ(Sent(), Pass("1-555-1234\r", "Y\r") + refusal + Pass("1-555-1234\r", "N\r") + refusal +
                        Pass("555-1234\r", "Y\r"));
}

TEST_F(PhoneEntryTest, NumbersAModemWouldObeyAreRefused) {
  for (const char* typed : {"555;ATH", "555w1234", "555W1234", "555,1234", "WORKPHONE", "*70"}) {
    SCOPED_TRACE(typed);
    OpenPort(run);
    // Leaves out what was sent before this number's dialogue.
    const size_t mark = Sent().size();
    EXPECT_EQ(Edit({std::string(typed) + "\r", "Y\r", "555-1234\r", "Y\r"}), "555-1234");
    // The caller's typing is echoed and shown back once; after the refusal
    // the number goes nowhere.
    EXPECT_EQ(Sent().substr(mark), Pass(typed + std::string("\r"), "Y\r") + "\r\n" +
                                       std::string(kTypedNotDialSafe) + Pass("555-1234\r", "Y\r"));
  }
  EXPECT_EQ(run.ExitInfo.DataPhone(), kOnFile);
}

TEST_F(PhoneEntryTest, EditPhoneTwoStoresTheNumberCutToTwelve) {
  run.Config.EditPermanent = true;
  // Fifteen characters and the CR fill the sixteen-character line. The caller gets all fifteen
  // back; the record keeps the first twelve.
  EXPECT_EQ(Edit({"416-555-1234567\r", "Y\r"}), "416-555-1234567");
  EXPECT_EQ(Sent(),
            Pass("416-555-1234567\r", "Y\r") +
                "\r\nYour DATA Phone number will be changed permanently to 416-555-1234567");
  EXPECT_EQ(run.ExitInfo.DataPhone(), "416-555-1234");
  // The field starts with its length byte; the twelve text bytes checked below follow it at 320.
  EXPECT_EQ(run.ExitInfo.bytes()[ExitInfoRecord::kDataPhone], 12);

  // A shorter number after a longer one: the four bytes behind it must be blanks, not what is left
  // of the first number.
  EXPECT_EQ(Edit({"555-1234\r", "Y\r"}), "555-1234");
  EXPECT_EQ(run.ExitInfo.String(ExitInfoRecord::kDataPhone, 12), "555-1234");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&run.ExitInfo.bytes()[320]), 12),
            "555-1234    ");
}

TEST_F(PhoneEntryTest, EmptyNumberIsReturnedAndStoredBlank) {
  run.Config.EditPermanent = true;
  EXPECT_EQ(Edit({"\r", "Y\r"}), "");
  EXPECT_TRUE(Sent().ends_with("\r\nYour DATA Phone number will be changed permanently to "));
  // An empty number sets the length to 0 and blanks the text, so the old number is gone from both.
  EXPECT_EQ(run.ExitInfo.bytes()[ExitInfoRecord::kDataPhone], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&run.ExitInfo.bytes()[320]), 12),
            std::string(12, ' '));
}

TEST_F(PhoneEntryTest, SixteenCharactersEndTheLineAndTheLastIsDropped) {
  // No CR is typed: the sixteenth character ends the line and is dropped in the CR's place,
  // leaving fifteen.
  EXPECT_EQ(Edit({"5551234567890123", "Y\r"}), "555123456789012");
}

TEST_F(PhoneEntryTest, MenuEditChoiceLeadsToTheDialogue) {
  run.Config.QuickPhones = {"DATAPHONE"};
  // The first E confirms an empty number, which PhoneMenu takes as no choice; the second E brings
  // a real one.
  Answer({"E\r", "\r", "Y\r", "E\r", "555-1234\r", "Y\r"});
  EXPECT_EQ(EndingOf(run, [&] { PhoneMenu(run); }), kNotEnded);
  EXPECT_EQ(run.SelectedNumber, "555-1234");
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
