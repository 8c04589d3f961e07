/*
 * Tests the long-distance rules from the inside out: first the digits dialled for a settled
 * number, then the signs that make a call long distance, then CleanDialString, which joins the two
 * for a number as the caller wrote it. The last tests set the clock time and the LDSTART, LDSTOP
 * and LONGDISTANCE settings to see when such calls are refused.
 */
#include "phone/long_distance.h"

#include "testing/phone_test_fixture.h"

namespace tornelle {
namespace {

// 416 is the board's own area code, 905 and 519 neighbouring ones.
DoorConfig Board(bool strip) {
  DoorConfig config;
  // The order matters: the first code is the board's own, and the later ones are neighbours, for
  // which the strip switch works differently.
  config.AreaCodes = {"416", "905", "519"};
  config.StripAreaCode = strip;
  return config;
}

TEST(DialDigitsTest, DecisionTableRowByRow) {
  struct Row {
    const char* number;  // as the screening settled it
    bool long_distance;
    bool strip;
    const char* dialled;
  };
  // With strip on, a long-distance call to 4165551234 loses its 416 and becomes "1" + "5551234",
  // while 9055551234 keeps its 905 behind the 1. For a local call it is the other way round: 416
  // is dropped whatever the switch says, 905 only with strip on.
  const std::vector<Row> rows = {
      // The board's own area code.
      {"4165551234", false, true, "5551234"},
      {"4165551234", false, false, "5551234"},
      {"4165551234", true, true, "15551234"},
      {"4165551234", true, false, "14165551234"},
      // A neighbouring area code.
      {"9055551234", false, true, "5551234"},
      {"9055551234", false, false, "9055551234"},
      {"9055551234", true, true, "19055551234"},
      {"9055551234", true, false, "19055551234"},
      {"5195551234", false, true, "5551234"},
      // No listed area code.
      {"2125551234", false, true, "2125551234"},
      {"2125551234", false, false, "2125551234"},
      {"2125551234", true, true, "12125551234"},
      {"2125551234", true, false, "12125551234"},
      // Seven digits: a board without an own area code.
      {"5551234", false, true, "5551234"},
      {"5551234", true, true, "15551234"},
      // Neither seven nor ten digits: no area code to cut, whatever they begin with.
      {"416555123", false, true, "416555123"},
      {"41655512345", false, true, "41655512345"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(DialDigits(row.number, row.long_distance, Board(row.strip)), row.dialled)
        << row.number << " " << row.long_distance << " strip " << row.strip;
  }
}

TEST(DialDigitsTest, AreaCodesMatchOnlyAsThreeDigits) {
  DoorConfig config;
  EXPECT_EQ(DialDigits("4165551234", false, config), "4165551234");  // no AREACODE lines
  // Codes are compared as whole strings, so the blank in "416 " and the brackets in "(905)" keep
  // them from matching, and all ten digits are dialled.
  config.AreaCodes = {"416 ", "(905)"};
  EXPECT_EQ(DialDigits("4165551234", false, config), "4165551234");
  EXPECT_EQ(DialDigits("9055551234", false, config), "9055551234");
  // Entries that match nothing do not hide a later one: 905 in third place is still found, and its
  // local call is cut to seven digits.
  config.AreaCodes = {"41", "4165", "905"};
  EXPECT_EQ(DialDigits("4165551234", false, config), "4165551234");
  EXPECT_EQ(DialDigits("9055551234", false, config), "5551234");
}

// A call is long distance when the caller says so, or wrote the 1.
TEST(DialDigitsTest, TheLongDistanceOneTheCallerWroteCounts) {
  // Only the digits are looked at, so a separator in front does not hide the 1. The caller's 'N'
  // does not outweigh it.
  for (const char* written : {"1-416-555-1234", "-14165551234", "(1)4165551234", "1 555 1234"}) {
    EXPECT_TRUE(IsLongDistance(written, 'N')) << written;
  }
  EXPECT_FALSE(IsLongDistance("416-555-1234", 'N'));
  EXPECT_FALSE(IsLongDistance("555-1234", 'N'));
  EXPECT_TRUE(IsLongDistance("555-1234", 'Y'));
}

class LongDistanceTest : public PhoneTest {};

// The dial string comes from the screened number, never from the last
// characters of what was typed.
TEST_F(LongDistanceTest, CleanDialStringDialsTheScreenedNumber) {
  struct Case {
    const char* chosen;
    char answer;
    const char* dialled;
  };
  // For "-12125551234" the written 1 makes the call long distance despite the 'N'. Screening takes
  // that 1 out, 212 is not listed, and so DialDigits puts a 1 before all ten digits.
  const std::vector<Case> cases = {
      {"(416) 555-1234", 'N', "5551234"},     {"416 555 1234", 'N', "5551234"},
      {"555 1234", 'N', "5551234"},           {"555-1234", 'Y', "15551234"},
      {"(905) 555 1234", 'N', "5551234"},     {"212 555 1234", 'N', "2125551234"},
      {"-12125551234", 'N', "12125551234"},   {"1-416-555-1234", 'N', "15551234"},
      {"(212) 555 1234", 'Y', "12125551234"},
  };
  run.Config = Board(true);
  for (const Case& c : cases) {
    run.Call.SelectedNumber = run.Call.DialString = c.chosen;
    run.Call.LongDistanceAnswer = c.answer;
    run.Call = CleanDialString(run.Call, run.Call.LongDistanceAnswer, run.Config);
    EXPECT_EQ(run.Call.DialString, c.dialled) << c.chosen;
    // The first dialled digit can stand for the expected decision because no local call in the
    // table is dialled with a leading 1.
    EXPECT_EQ(IsLongDistanceCall(run.Call), c.dialled[0] == '1') << c.chosen;
    // The number must stay as written: a 1 the caller typed is found only there, and
    // IsLongDistanceCall reads it again later.
    EXPECT_EQ(run.Call.SelectedNumber, c.chosen);
  }
}

TEST(LongDistanceCallsTest, CallWindowAtItsEdges) {
  struct Case {
    int16_t start, stop;
    int hour, minute;
    bool refused;
  };
  // Both ends are still open: with 2300 and 700, calls are refused from 7:01 to 22:59. With 800
  // and 1700 no time is both after 1700 and before 800, so nothing is refused.
  const std::vector<Case> cases = {
      {2300, 700, 22, 59, true},  {2300, 700, 7, 1, true},  {2300, 700, 12, 0, true},
      {2300, 700, 23, 0, false},  {2300, 700, 0, 0, false}, {2300, 700, 7, 0, false},
      {2300, 700, 23, 59, false}, {800, 1700, 3, 0, false}, {800, 1700, 12, 0, false},
      {800, 1700, 20, 0, false},  {2300, 0, 0, 1, true},    {2300, 0, 22, 59, true},
      {2300, 0, 0, 0, false},     {2300, 0, 23, 0, false},  {23, 0, 0, 22, true},
      {23, 0, 0, 23, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.start << "-" << c.stop << " at " << c.hour << ":" << c.minute);
    DoorConfig config;
    config.LDSTART = c.start;
    config.LDSTOP = c.stop;
    // Without this flag the two times would not be looked at.
    config.LdStartGiven = true;
    config.LONGDISTANCE = "LDCALL";
    EXPECT_EQ(LongDistanceCallsAt(config, {2026, 12, 20, c.hour, c.minute, 30}),
              c.refused ? LongDistanceCalls::kRefused : LongDistanceCalls::kMade);
  }
}

TEST(LongDistanceCallsTest, NoWindowWithoutLdStartAndNoLdCallAtAnyHour) {
  DoorConfig config;
  config.LDSTOP = 700;
  EXPECT_EQ(LongDistanceCallsAt(config, {2026, 12, 20, 12, 0, 0}), LongDistanceCalls::kMade);
  config.LONGDISTANCE = "NOLDCALL";
  for (int hour : {0, 12, 23}) {
    EXPECT_EQ(LongDistanceCallsAt(config, {2026, 12, 20, hour, 0, 0}), LongDistanceCalls::kRefused)
        << hour;
  }
  // At 23:30 the window alone would allow the call, since 2330 is not below 2300, so the refusal
  // comes from NOLDCALL.
  config.LdStartGiven = true;  // inside the window too
  config.LDSTART = 2300;
  EXPECT_EQ(LongDistanceCallsAt(config, {2026, 12, 20, 23, 30, 0}), LongDistanceCalls::kRefused);
}

}  // namespace
}  // namespace tornelle
