// One phone line, one number, from outside: the real `tornelle` against
// `tornelle-sim` on a board in area code 217. Every way a caller can write a
// line that is on file, barred or long distance is refused before anything
// is dialled; what is no phone number is asked for again; a service or
// emergency number is never dialled; and an ordinary number in any form is
// dialled as its digits and recorded as its ten.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "end_to_end_fixture_test.h"

namespace tornelle {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kTypedWrongLength[] =
    "A phone number has 7 digits, or 10 with the area code... Try again.";
constexpr char kTypedZeroFirst[] = "You can't enter a 0 as your first digit... Try again.";

// The caller picks `choice` at the menu (typing `typed` after an E), then
// says no 1 is needed, presses Enter and gives the password when called
// back: every number that gets through is dialled and validated.
std::string CallerWhoGoesOn(const std::string& choice, const std::string& typed) {
  std::string scenario =
      "caller-pause 0.2s\n"
      "dial default connect 2400 after 0.5s\n"
      "script first-call\n"
      "  expect \"Select a Phone Number or Option: \"\n"
      "  send \"" +
      choice + "\\r\"\n";
  if (!typed.empty()) {
    scenario +=
        "  expect \"Enter New Phone Number: \"\n"
        "  send \"" +
        typed +
        "\\r\"\n"
        "  expect \"Is this correct? \"\n"
        "  send \"Y\\r\"\n";
  }
  return scenario +
         "  expect \"<Y/N>\"\n"
         "  send \"N\\r\"\n"
         "  expect \"Press <ENTER>.\"\n"
         "  send \"\\r\"\n"
         "end\n"
         "script call-back\n"
         "  expect \"Please enter your password carefully: \"\n"
         "  send \"secret\\r\"\n"
         "end\n";
}

class OneNumberTest : public EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    const std::string own = "AREACODE 555\r\n";
    node_config_.replace(node_config_.find(own), own.size(), "AREACODE 217\r\n");
  }
  void SetPhones(const std::string& data, const std::string& home) {
    ExitInfoRecord caller = SampleCaller();
    caller.SetString(ExitInfoRecord::kDataPhone, 12, data);
    caller.SetString(ExitInfoRecord::kHomePhone, 12, home);
    WriteFile("EXITINFO.BBS", caller.Image());
  }
};

struct Refused {
  const char* name;
  const char* choice;  // at the menu: "1" the data phone, "2" the home phone, "E"
  const char* typed;   // after E
  const char* data_phone;
  const char* home_phone;
  const char* records;   // users.dup: 12-byte number fields, each made a record
  const char* bad_list;  // lines after the header
  const char* extra;     // configuration
  int exit_code;
  std::vector<std::string> log;
};

void PrintTo(const Refused& c, std::ostream* out) { *out << c.name; }

class RefusedNumberTest : public OneNumberTest, public testing::WithParamInterface<Refused> {};

TEST_P(RefusedNumberTest, IsRefusedBeforeAnythingIsDialled) {
  const Refused& c = GetParam();
  SetPhones(c.data_phone, c.home_phone);
  std::string records;
  for (std::string_view fields = c.records; !fields.empty(); fields.remove_prefix(12)) {
    records += DuplicateRecord(std::string(fields.substr(0, 12)), "01-02-99");
  }
  WriteFile("users.dup", records);
  const std::string bad = std::string(kBadListHeader) + c.bad_list;
  WriteFile("bad.lst", bad);
  StartSim(CallerWhoGoesOn(c.choice, c.typed));
  EXPECT_EQ(RunDoor(c.extra), c.exit_code);
  EXPECT_EQ(LogLines(), c.log);
  EXPECT_THAT(SimLog(), Not(HasSubstr("DIAL")));
  EXPECT_EQ(ReadFile("users.dup"), records);
  EXPECT_EQ(ReadFile("bad.lst"), bad);
}

const std::vector<std::string> BadNumberLines(const std::string& number) {
  return {"! *TN* - ABORTED       - John Smith at " + number,
          "  *TN* - ERR : Bad Number Detection"};
}

INSTANTIATE_TEST_SUITE_P(
    EveryForm, RefusedNumberTest,
    testing::Values(
        Refused{"SevenDigitsAgainstTheirTenOnFile",
                "E",
                "555-1234",
                "555-0000",
                "555-9876",
                "2175551234  ",
                "",
                "EDITPHONE 1\r\n",
                4,
                {"# *TN* - PHONE DUPE    - John Smith at 555-1234"}},
        Refused{"TenFromTheMenuAgainstTheirSevenOnFile",
                "1",
                "",
                "217-555-1234",
                "555-9876",
                "5551234     ",
                "",
                "",
                4,
                {"# *TN* - PHONE DUPE    - John Smith at 217-555-1234"}},
        Refused{"ALeadingDashAndOne",
                "E",
                "-12175551234",
                "555-0000",
                "555-9876",
                "2175551234  ",
                "",
                "EDITPHONE 1\r\n",
                4,
                {"# *TN* - PHONE DUPE    - John Smith at -12175551234"}},
        Refused{"ABracketedOne",
                "E",
                "(1)2175551234",
                "555-0000",
                "555-9876",
                "2175551234  ",
                "",
                "EDITPHONE 2\r\n",
                4,
                {"# *TN* - PHONE DUPE    - John Smith at (1)2175551234"}},
        Refused{"SevenDigitsAgainstTheirTenOnTheBadList", "E", "555-1234", "555-0000", "555-9876",
                "", "217-555-1234\r\n", "EDITPHONE 1\r\n", 11, BadNumberLines("555-1234")},
        Refused{"APremiumExchangeInTheLocalSeven", "E", "217-976-1234", "555-0000", "555-9876", "",
                "976\r\n", "EDITPHONE 1\r\n", 11, BadNumberLines("217-976-1234")},
        Refused{"APremiumAreaCodeBehindTheOne", "E", "-19005551234", "555-0000", "555-9876", "",
                "900\r\n", "EDITPHONE 1\r\n", 11, BadNumberLines("-19005551234")},
        Refused{"TheOneTheCallerWroteIsLongDistance",
                "E",
                "-14155551234",
                "555-0000",
                "555-9876",
                "",
                "",
                "EDITPHONE 1\r\nLONGDISTANCE NOLDCALL\r\n",
                7,
                {"  *TN* - LONG DISTANCE - John Smith at 14155551234"}},
        Refused{"AnN11ExchangeTyped", "E", "911-1234", "555-0000", "555-9876", "", "",
                "EDITPHONE 1\r\n", 11, BadNumberLines("911-1234")},
        Refused{"AnN11ExchangeWithItsAreaCode", "E", "217-911-1234", "555-0000", "555-9876", "", "",
                "EDITPHONE 1\r\n", 11, BadNumberLines("217-911-1234")},
        Refused{"AnEmergencyNumberOnFile", "2", "", "555-0000", "911", "", "", "", 11,
                BadNumberLines("911")}),
    [](const testing::TestParamInfo<Refused>& info) { return info.param.name; });

// Whatever is no phone number is refused where it is typed, with a notice
// and the prompt again; the caller gives up at the menu in the end.
TEST_F(OneNumberTest, WhatIsNoPhoneNumberIsAskedForAgain) {
  const std::vector<std::pair<std::string, std::string>> typed = {
      {"---", kTypedWrongLength},
      {"()", kTypedWrongLength},
      {"555-12349", kTypedWrongLength},
      {"217000005551234", kTypedWrongLength},
      {"2170009761234", kTypedWrongLength},
      {"911", kTypedWrongLength},
      {"999", kTypedWrongLength},
      {"0", kTypedWrongLength},
      {"411", kTypedWrongLength},
      {"555", kTypedWrongLength},
      {"12", kTypedWrongLength},
      {"0123456", kTypedZeroFirst},
  };
  std::string scenario =
      "caller-pause 0.2s\n"
      "dial default connect 2400 after 0.5s\n"
      "script first-call\n"
      "  expect \"Select a Phone Number or Option: \"\n"
      "  send \"E\\r\"\n";
  for (const auto& [number, notice] : typed) {
    scenario += "  expect \"Enter New Phone Number: \"\n  send \"" + number +
                "\\r\"\n  expect \"Is this correct? \"\n  send \"Y\\r\"\n";
  }
  scenario +=
      "  expect \"Enter New Phone Number: \"\n  send \"\\r\"\n"
      "  expect \"Is this correct? \"\n  send \"Y\\r\"\n"
      "  expect \"Select a Phone Number or Option: \"\n  send \"A\\r\"\nend\n";
  WriteFile("users.dup", DuplicateRecord("5551234", "01-02-99"));
  StartSim(scenario);
  EXPECT_EQ(RunDoor("EDITPHONE 2\r\n"), 5);
  EXPECT_THAT(LogLines(), ElementsAre("* *TN* - USER ABORT    - John Smith"));
  const std::string seen = Transcript();
  size_t at = 0;
  for (const auto& [number, notice] : typed) {
    at = seen.find("You entered " + number + "\r\nIs this correct? Y\r\r\n" + notice +
                       "\r\nEnter New Phone Number: ",
                   at);
    EXPECT_NE(at, std::string::npos) << number;
  }
  EXPECT_THAT(SimLog(), Not(HasSubstr("DIAL")));
  EXPECT_EQ(DropFile().Image(), SampleCaller().Image());
}

struct Dialled {
  const char* name;
  const char* typed;
  const char* dial;    // as the simulator logs it
  const char* number;  // the record's and the data phone's
  const char* shown;
};

void PrintTo(const Dialled& c, std::ostream* out) { *out << c.name; }

class DialledNumberTest : public OneNumberTest, public testing::WithParamInterface<Dialled> {};

// An ordinary number in any form is dialled as its digits, leaves one
// record of its ten, and with EDITPHONE 2 becomes the data phone in a form
// that fits the field.
TEST_P(DialledNumberTest, IsDialledAsItsDigitsAndRecordedAsItsTen) {
  const Dialled& c = GetParam();
  StartSim(CallerWhoGoesOn("E", c.typed));
  EXPECT_EQ(RunDoor("EDITPHONE 2\r\n"), 0);
  EXPECT_THAT(SimLog(), HasSubstr(std::string("DIAL \"") + c.dial + "\" attempt=1"));
  EXPECT_THAT(SimLog(), Not(HasSubstr("attempt=2")));
  const std::string dialled = std::string(c.dial).substr(1);
  EXPECT_THAT(LogLines(), ElementsAre("+ *TN* - VALIDATED     - John Smith at " + dialled));
  EXPECT_EQ(ReadFile("users.dup"), DuplicateRecord(c.number, Today()));
  EXPECT_EQ(DropFile().DataPhone(), c.shown);
}

INSTANTIATE_TEST_SUITE_P(EveryForm, DialledNumberTest,
                         testing::Values(Dialled{"SevenWithABlank", "555 1234", "T5551234",
                                                 "2175551234", "217-555-1234"},
                                         Dialled{"TenWithBlanks", "217 555 1234", "T5551234",
                                                 "2175551234", "217-555-1234"},
                                         Dialled{"AnotherAreaCodeWithBlanks", "(309) 555 1234",
                                                 "T3095551234", "3095551234", "309-555-1234"}),
                         [](const testing::TestParamInfo<Dialled>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace tornelle
