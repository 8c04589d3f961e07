#include "phone/bad_number.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "phone/phone_number.h"
#include "testing/phone_test_fixture.h"

namespace tornelle {
namespace {

TEST(BadListTest, HeaderIsFiftyCharacters) {
  EXPECT_EQ(BadListHeader(), "%%% Tornelle 1.15R  -  Bad Number Control File %%%");
  EXPECT_EQ(BadListHeader().size(), 50u);
}

struct ListCase {
  const char* list;
  const char* number;  // as chosen, on a board in 217
  bool refused;
};

const std::vector<ListCase> kListCases = {
    // Lines written as numbers: their digits begin the number's ten digits
    // or its local seven.
    {"900\r\n976-\r\n", "900-555-1234", true},
    {"900\r\n976-\r\n", "-1 (900) 555 1234", true},
    {"900\r\n976-\r\n", "217-976-1234", true},
    {"900\r\n976-\r\n", "976-1234", true},
    {"900\r\n976-\r\n", "555-9001", false},
    {"217-555\r\n", "555-1234", true},
    {"217-555-1234\r\n", "555 1234", true},
    {"217-555-1234\r\n", "217-555-1235", false},
    {"416-555\r\n", "(416)555-1234", true},
    {"416-555\r\n", "416 555 1234", true},
    {"416-555\r\n", "1-416-555-1234", true},
    {"416-555\r\n", "416-556-1234", false},
    {"(416) 555\r\n", "416-555-1234", true},
    {"555 \r\n", "555-1234", true},
    {"  555\r\n", "5551234", true},
    {"5551234\r\n", "(309) 555-1234", true},  // seven digits: the local number anywhere
    {"555-1234-9\r\n", "555-1234", false},    // more digits than the number
    {"2175551234\r\n", "309-555-1234", false},
    {"1-217\r\n", "1-217-555-1234", false},  // by the digits alone, not the text
    {"1-900\r\n", "900-555-1234", false},    // the dial string's concern
    // Lines that are not numbers: exactly as stored.
    {"111\r\n\r\n222\r\n", "555-1234", true},  // an empty line refuses all
    {"   \r\n", "555-1234", false},            // blanks alone are no number
    {"---\r\n", "555-1234", false},
    {"-\r\n", "-555-1234", true},
    {"555x\r\n", "555x1", true},
    {"555x\r\n", "5551", false},
    {"ABC\r\n", "abc", false},  // case counts
    {"555+\r\n", "555-1234", false},
    {"555-1234 John\r\n", "555-1234", false},
    {"%%% Tornelle 1.15R  -  Bad Number Control File %%%\r\n", "555-1234", false},
    // Line ends.
    {"416\n976-\n", "976-1234", true},  // LF-only line ends
    {"416\n976-", "976-1234", true},    // last line without its end
    {"416\r\n976-\r", "976-1234", true},
    {"416\r\n\r", "976-1234", true},  // a CR alone at the end: an empty line
    {"976\r5\r\n", "9765", false},    // a CR inside a line belongs to it
    {"", "555-1234", false},
};

std::vector<std::string> FormsOf(const char* number) {
  return ScreeningForms(NormalisedNumber(number, "217"));
}

TEST(BadListTest, NumberLinesByTheirDigitsOtherLinesAsStored) {
  for (const ListCase& c : kListCases) {
    EXPECT_EQ(BadListHolds(c.list, c.number, FormsOf(c.number)), c.refused)
        << c.list << " / " << c.number;
  }
}

// Line by line, the list refuses what the whole list refuses; a line's
// form says which way it refuses.
TEST(BadListTest, EachLineAloneRefusesAsInTheList) {
  for (const ListCase& c : kListCases) {
    bool refused = false;
    std::string_view rest = c.list;
    while (!rest.empty()) {
      const size_t end = std::min(rest.find('\n'), rest.size());
      std::string_view line = rest.substr(0, end);
      if (line.ends_with('\r')) {
        line.remove_suffix(1);
      }
      refused = refused || BadLineRefuses(line, c.number, FormsOf(c.number));
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    EXPECT_EQ(refused, c.refused) << c.list << " / " << c.number;
  }
  const std::pair<const char*, BadLineForm> forms[] = {
      {"900", BadLineForm::kDigits},        {"(416) 555-", BadLineForm::kDigits},
      {" 555 ", BadLineForm::kDigits},      {"---", BadLineForm::kText},
      {"   ", BadLineForm::kText},          {"555x", BadLineForm::kText},
      {"%%% Tornelle", BadLineForm::kText}, {"", BadLineForm::kEverything},
  };
  for (const auto& [line, form] : forms) {
    EXPECT_EQ(FormOfBadLine(line), form) << line;
  }
}

// A list handed over in pieces, cut at every place, reads as the whole.
TEST(BadListTest, PiecesCutAnywhereReadAsTheWhole) {
  for (const ListCase& c : kListCases) {
    const std::string_view list = c.list;
    for (size_t cut = 0; cut <= list.size(); ++cut) {
      for (size_t step : {size_t{1}, list.size() + 1}) {
        BadListScan scan(c.number, FormsOf(c.number));
        bool refused = scan.Feed(list.substr(0, cut));
        for (size_t at = cut; at < list.size() && !refused; at += step) {
          refused = scan.Feed(list.substr(at, step));
        }
        EXPECT_EQ(scan.Finish(), c.refused) << c.list << " / " << c.number << " cut " << cut;
      }
    }
  }
}

// Each of three forms is looked for, also behind lines that begin with
// another's first digit.
TEST(BadListTest, EveryFormIsLookedFor) {
  std::string list;
  for (int i = 0; i < 2000; ++i) {
    list += std::to_string(4000000 + i * 7) + "\r\n";
  }
  const std::vector<std::string> forms = {"2175551234", "5551234", "15551234"};
  EXPECT_FALSE(BadListHolds(list, "555-1234", forms));
  for (const char* line : {"21755", "5551", "1555", "(1) 555"}) {
    EXPECT_TRUE(BadListHolds(list + line + "\r\n" + list, "555-1234", forms)) << line;
  }
}

// The list the package ships: its notes refuse nothing, its lines the
// premium-rate numbers in every form.
TEST(SampleBadListTest, RefusesPremiumRateNumbersAndNoOrdinaryOne) {
  std::ifstream in(std::string(TORNELLE_SOURCE_DIR) + "/docs/tnbad.txt.sample", std::ios::binary);
  ASSERT_TRUE(in) << "docs/tnbad.txt.sample";
  const std::string list(std::istreambuf_iterator<char>(in), {});
  for (const char* number : {"900-555-1234", "1 (900) 555-1234", "217-976-1234", "976-1234"}) {
    EXPECT_TRUE(BadListHolds(list, number, FormsOf(number))) << number;
  }
  for (const char* number : {"555-1234", "(309) 555-9000", "217-555-9761", "555 1234"}) {
    EXPECT_FALSE(BadListHolds(list, number, FormsOf(number))) << number;
  }
}

class BadNumberTest : public PhoneTest {
 protected:
  BadNumberTest() {
    run.Config.BADNUMBER = "bad.lst";
    run.Config.BadNumberGiven = true;
  }
  int Check(const std::string& number) {
    run.Call.SelectedNumber = run.Call.DialString = number;
    return EndingOf(
        run, [&] { CheckBadNumber(run.Platform.files, run.Config, run.Call.SelectedNumber); });
  }
};

TEST_F(BadNumberTest, ListedNumberEndsTheRunWithTheAbortLines) {
  fake.dir.Write("bad.lst", "900\r\n976-\r\n");
  EXPECT_EQ(Check("976-5555"), kExitBadNumber);
  EXPECT_EQ(Sent(),
            "\r\nYour number has been flagged as a BAD number...\r\n"
            "\a\r\nTornelle is aborting... Please notify the Sysop.\r\n");
  EXPECT_EQ(LogLines(), LogLine('!', " - ABORTED       - John Doe at 976-5555") +
                            LogLine(' ', " - ERR : Bad Number Detection"));
  EXPECT_FALSE(run.line.IsOpen());
}

TEST_F(BadNumberTest, ALineRefusesItsNumberInEveryForm) {
  run.Config.AreaCodes = {"217"};
  fake.dir.Write("bad.lst", BadListHeader() + "\r\n217-555-1234\r\n309-555\r\n976\r\n");
  for (const char* number : {"555-1234", "(217) 555-1234", "1 217 555 1234", "-12175551234",
                             "(309) 555-0000", "309 555 9999", "976-0000", "(309) 976-1234"}) {
    EXPECT_EQ(Check(number), kExitBadNumber) << number;
  }
  for (const char* number : {"217-555-1235", "309-556-0000", "555-9760"}) {
    EXPECT_EQ(Check(number), kNotEnded) << number;
  }
}

// Once the dial string is settled its digits are compared too, where they
// are neither the number nor its local part: a long-distance 1 in front.
TEST_F(BadNumberTest, TheDigitsDialledAreComparedOnceSettled) {
  run.Config.AreaCodes = {"217"};
  fake.dir.Write("bad.lst", "1-900\r\n1555\r\n");
  const auto check_dialled = [&](const char* chosen, const char* dialled) {
    run.Call.SelectedNumber = chosen;
    run.Call.DialString = dialled;
    return EndingOf(run, [&] { CheckBadDialString(run.Platform.files, run.Config, run.Call); });
  };
  EXPECT_EQ(check_dialled("900-555-1234", "19005551234"), kExitBadNumber);
  EXPECT_EQ(LogLines(), LogLine('!', " - ABORTED       - John Doe at 19005551234") +
                            LogLine(' ', " - ERR : Bad Number Detection"));
  EXPECT_EQ(check_dialled("555-1234", "15551234"), kExitBadNumber);
  EXPECT_EQ(check_dialled("555-1234", "5551234"), kNotEnded);
  EXPECT_EQ(check_dialled("309-555-1234", "13095551234"), kNotEnded);
  fake.dir.Write("bad.lst", "5551234\r\n");  // the number's own forms were compared before
  EXPECT_EQ(check_dialled("555-1234", "5551234"), kNotEnded);
  EXPECT_EQ(check_dialled("555-1234", "2175551234"), kNotEnded);
  run.Config.BADNUMBER = "gone.lst";
  EXPECT_EQ(check_dialled("900-555-1234", "19005551234"), kNotEnded);
  EXPECT_FALSE(fake.dir.Exists("gone.lst"));
}

// Whatever the list holds, and without one: the numbers the board never dials.
TEST_F(BadNumberTest, NumbersNeverDialledAreRefusedAsBad) {
  run.Config.BadNumberGiven = false;
  for (const char* number : {"911", "9-1-1", "0", "411", "911-1234", "217-911-1234", "1-112", "555",
                             "---", "012-3456", "555-12349"}) {
    SCOPED_TRACE(number);
    run.line.OpenPort(run.Platform.ports, PortDeviceName(run.Config));
    const size_t mark = Sent().size();
    run.Call.SelectedNumber = run.Call.DialString = number;
    EXPECT_EQ(EndingOf(run, [&] { CheckNeverDialled(run.Call.SelectedNumber); }), kExitBadNumber);
    EXPECT_EQ(Sent().substr(mark),
              "\r\nYour number has been flagged as a BAD number...\r\n"
              "\a\r\nTornelle is aborting... Please notify the Sysop.\r\n");
  }
  run.Call.SelectedNumber = "217-555-1234";
  EXPECT_EQ(EndingOf(run, [&] { CheckNeverDialled(run.Call.SelectedNumber); }), kNotEnded);
}

// The list's very first byte begins a line like any other.
TEST_F(BadNumberTest, TheFirstLineOfTheListRefusesToo) {
  fake.dir.Write("bad.lst", "976-5555\r\n");
  EXPECT_EQ(Check("976-5555"), kExitBadNumber);
}

// 300 KB takes several reads of 64 KB, so lines are split across blocks. The filler lines all
// start with 905 and cannot refuse a 416 number, leaving the decision to the unended last line.
TEST_F(BadNumberTest, ALongListIsReadInBlocksToItsLastLine) {
  std::string list = BadListHeader() + "\r\n";
  while (list.size() < 300 * 1024) {
    // The list's growing size makes each filler number different.
    list += "905-" + std::to_string(1000000 + list.size()) + "\r\n";
  }
  fake.dir.Write("bad.lst", list + "(416) 555");  // the last line without its end
  EXPECT_EQ(Check("416-555-1234"), kExitBadNumber);
  EXPECT_EQ(Check("416-556-1234"), kNotEnded);
}

TEST_F(BadNumberTest, UnlistedNumberPasses) {
  fake.dir.Write("bad.lst", "900\n976-\n");
  EXPECT_EQ(Check("416-555-1234"), kNotEnded);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(fake.dir.Read("bad.lst"), "900\n976-\n");
}

// A list just created is not scanned, so the first check passes without reading it; the second one
// reads the header back.
TEST_F(BadNumberTest, MissingListIsCreatedWithItsHeaderAndTheNumberPasses) {
  EXPECT_EQ(Check("555-1234"), kNotEnded);
  EXPECT_EQ(fake.dir.Read("bad.lst"), BadListHeader() + "\r\n");
  EXPECT_EQ(Check("555-1234"), kNotEnded);  // the header refuses nothing
  // The voice lockout appends a number; the next run with it is refused.
  fake.dir.Write("bad.lst", fake.dir.Read("bad.lst") + "555-1234\r\n");
  EXPECT_EQ(Check("555-1234"), kExitBadNumber);
}

// The check returns before it touches the file system, so no list is created either.
TEST_F(BadNumberTest, WithoutBadNumberNothingIsRead) {
  run.Config.BadNumberGiven = false;
  EXPECT_EQ(Check("555-1234"), kNotEnded);
  EXPECT_FALSE(fake.dir.Exists("bad.lst"));
}

TEST_F(BadNumberTest, ListThatCanBeNeitherReadNorCreatedEndsTheRun) {
  fake.dir.Write("adir/keep", "");
  for (const char* name : {"adir", "missing/bad.lst"}) {
    SCOPED_TRACE(name);
    run.Config.BADNUMBER = name;
    run.line.OpenPort(run.Platform.ports, PortDeviceName(run.Config));
    fake.display.stream.clear();
    EXPECT_EQ(Check("555-1234"), kExitFileMissing);
    EXPECT_NE(fake.display.stream.find(std::string("\r\nCould not open ") + name +
                                       " - aborting run.\r\n"),
              std::string::npos);
  }
  EXPECT_EQ(LogLines(), LogLine('!', " - ABORTED       - ") + LogLine(' ', " - ERR : adir") +
                            LogLine('!', " - ABORTED       - ") +
                            LogLine(' ', " - ERR : missing/bad.lst"));
  EXPECT_FALSE(fake.dir.Exists("missing"));
}

}  // namespace
}  // namespace tornelle
