/*
 * Tests the long-distance rules without a dialogue: which digits are dialled for each kind of area
 * code, and at which hours calls are refused. The number rules run through CleanedNumber and
 * WithLongDistanceOne together, as the call-back would dial, and once through CleanDialString on a
 * run. The hour rules take a made-up LocalTime, so the real clock plays no part.
 */
#include "phone/long_distance.h"

#include "testing/phone_test_fixture.h"

namespace tornelle {
namespace {

// 416 is the board's own area code, 905 and 519 neighbouring ones.
DoorConfig Board(bool strip) {
  // The order of the list matters: the first code is treated as the board's own, the others as
  // neighbours.
  DoorConfig config;
  config.AreaCodes = {"416", "905", "519"};
  config.StripAreaCode = strip;
  return config;
}

TEST(CleanDialStringTest, DecisionTableRowByRow) {
  struct Row {
    const char* number;
    char answer;
    bool strip;
    const char* dialled;  // with the 1 the call-back puts in front
  };
  const std::vector<Row> rows = {
      // The board's own area code.
      {"416-555-1234", 'N', true, "5551234"},
      {"416-555-1234", 'N', false, "5551234"},
      {"416-555-1234", 'Y', true, "15551234"},
      {"416-555-1234", 'Y', false, "14165551234"},
      // A neighbouring area code.
      {"(905)555-1234", 'N', true, "5551234"},
      {"(905)555-1234", 'N', false, "9055551234"},
      {"(905)555-1234", 'Y', true, "19055551234"},
      {"(905)555-1234", 'Y', false, "19055551234"},
      {"519-555-1234", 'N', true, "5551234"},
      // No listed area code.
      {"212-555-1234", 'N', true, "2125551234"},
      {"212-555-1234", 'N', false, "2125551234"},
      {"212-555-1234", 'Y', true, "12125551234"},
      {"212-555-1234", 'Y', false, "12125551234"},
      // Fewer than 10 characters are never cut.
      {"555-1234", 'N', true, "5551234"},
      {"555-1234", 'Y', true, "15551234"},
      {"416-55512", 'N', true, "41655512"},
      // Blanks stay: 12 characters, the last seven kept.
      {"416 555 1234", 'N', true, "55 1234"},
      {"212 555 1234", 'Y', false, "1212 555 1234"},
  };
  for (const Row& row : rows) {
    // "(905)555-1234" with N and strip on is cleaned to "9055551234", matches the second code and
    // is cut to "5551234"; with Y it keeps its ten digits and gets the 1.
    std::string cleaned = CleanedNumber(row.number, row.answer, Board(row.strip));
    EXPECT_EQ(WithLongDistanceOne(cleaned, row.answer), row.dialled)
        << row.number << " " << row.answer << " strip " << row.strip;
  }
}

TEST(CleanDialStringTest, AreaCodesMatchOnlyAsThreeCharacters) {
  DoorConfig config;
  EXPECT_EQ(CleanedNumber("416-555-1234", 'N', config), "4165551234");  // no AREACODE lines
  // Both are prefixes of the number, but neither has three characters, so neither counts as its
  // area code.
  config.AreaCodes = {"41", "4165"};
  EXPECT_EQ(CleanedNumber("416-555-1234", 'N', config), "4165551234");
  // Here 416 is a neighbour, found behind two codes that do not match. The cut to seven therefore
  // also relies on StripAreaCode being on in a default DoorConfig.
  config.AreaCodes = {"212", "41", "416"};
  EXPECT_EQ(CleanedNumber("416-555-1234", 'N', config), "5551234");
  // Only the separators go; dots and letters stay.
  EXPECT_EQ(CleanedNumber("(1.2)-3", 'N', config), "1.23");
}

class LongDistanceTest : public PhoneTest {};

TEST_F(LongDistanceTest, CleanDialStringRewritesTheRunsDialString) {
  run.Config = Board(true);
  // Both fields start out equal, so the checks below show that the cleaning touches DialString
  // alone. The blank survives it, giving "416 5551234", but falls outside the last seven
  // characters.
  run.SelectedNumber = run.DialString = "(416) 555-1234";
  run.LongDistanceAnswer = 'N';
  CleanDialString(run);
  EXPECT_EQ(run.DialString, "5551234");
  EXPECT_EQ(run.SelectedNumber, "(416) 555-1234");
}

TEST(LongDistanceCallsTest, CallWindowAtItsEdges) {
  struct Case {
    int16_t start, stop;
    int hour, minute;
    bool refused;
  };
  // Times compare as hours x 100 + minutes, so 0:22 is 22 and lies below an LDSTART of 23. With
  // LDSTART 800 and LDSTOP 1700 no time is above 1700 and below 800, so nothing is refused.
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
    config.LdStartGiven = true;
    config.LONGDISTANCE = "LDCALL";
    // The seconds do not count: 22:59:30 is still 2259 and refused, and 7:00:30 is still 700 and
    // allowed.
    EXPECT_EQ(LongDistanceCallsAt(config, {2026, 12, 20, c.hour, c.minute, 30}),
              c.refused ? LongDistanceCalls::kRefused : LongDistanceCalls::kMade);
  }
}

TEST(LongDistanceCallsTest, NoWindowWithoutLdStartAndNoLdCallAtAnyHour) {
  DoorConfig config;
  // LdStartGiven is left unset, so LDSTOP alone closes no hours.
  config.LDSTOP = 700;
  EXPECT_EQ(LongDistanceCallsAt(config, {2026, 12, 20, 12, 0, 0}), LongDistanceCalls::kMade);
  config.LONGDISTANCE = "NOLDCALL";
  for (int hour : {0, 12, 23}) {
    EXPECT_EQ(LongDistanceCallsAt(config, {2026, 12, 20, hour, 0, 0}), LongDistanceCalls::kRefused)
        << hour;
  }
  config.LdStartGiven = true;  // inside the window too
  config.LDSTART = 2300;
  // 2330 is not below 2300, so the window alone would allow this call; NOLDCALL refuses it.
  EXPECT_EQ(LongDistanceCallsAt(config, {2026, 12, 20, 23, 30, 0}), LongDistanceCalls::kRefused);
}

}  // namespace
}  // namespace tornelle
