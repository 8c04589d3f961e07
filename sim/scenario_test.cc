/*
 * Checks the scenario reader from the outside, by parsing short texts and comparing the resulting
 * fields or the exact error message. Larger groups of inputs sit in tables whose loops build a new
 * Scenario for each row, so rows do not affect one another. Line numbers are part of what is
 * compared, so adding or removing a line in an input can change the expected values. The last
 * tests cover loading from disk and the two text helpers, QuoteText and DialDigits.
 */
#include "sim/scenario.h"

#include <gtest/gtest.h>

namespace tornelle::sim {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Kind = DialOutcome::Kind;

// One text that uses each setting keyword and each step word, so it also shows that they work
// together in one file.
TEST(ScenarioTest, ReadsEverySetting) {
  // The pieces join into a single string, and every piece ends in its own newline. Backslashes are
  // doubled so that the scenario reader, not the C++ compiler, sees the escapes.
  const char* text =
      "# a comment line\n"
      "start online 9600   # trailing comment\n"
      "connect-rate 14400\n"
      "echo off\n"
      "verbose on\n"
      "quiet no\n"
      "register S7=30\n"
      "register s12=25# guard time, a comment right after the value\n"
      "dtr-mode 0\n"
      "caller-pause 750ms\n"
      "typing 0.1s\n"
      "dial 555-1234 busy, busy after 1s, connect 2400 after 3s\n"
      "dial \"9,555 0000\" voice\n"
      "dial default no-answer after 20\n"
      "\n"
      "script first-call\n"
      "  expect \"Select a Phone Number\" pause 1s timeout 60s\n"
      "  send \"1\\r\" typing 50ms\n"
      "  pause 2\n"
      "  wait 0.5s\n"
      "  drop\n"
      "end\n"
      "script call-back\n"
      "  expect \"password\"\n"
      "  send \"\\x01\\e\\\"\\\\\"\n"
      "  hangup\n"
      "end\n";
  Scenario s;
  std::string error;
  // ASSERT stops the test here, as the checks below would only repeat the failure on half-filled
  // data.
  ASSERT_TRUE(ParseScenario(text, &s, &error)) << error;
  EXPECT_TRUE(s.online_at_start);
  EXPECT_EQ(s.start_rate, 9600);
  EXPECT_EQ(s.connect_rate, 14400);
  EXPECT_FALSE(s.echo);
  EXPECT_TRUE(s.verbose);
  EXPECT_FALSE(s.quiet);
  // Both "S" and "s" are accepted and file order is kept. The second value ends at the "#"
  // although no space comes before it.
  EXPECT_EQ(s.registers, (std::vector<std::pair<int, int>>{{7, 30}, {12, 25}}));
  EXPECT_EQ(s.dtr_mode, 0);
  EXPECT_EQ(s.caller_pause, milliseconds(750));
  EXPECT_EQ(s.typing, milliseconds(100));

  // Three "dial" lines give two entries, because the default rule is stored apart. The size is
  // asserted first since the next lines index the vector.
  ASSERT_EQ(s.numbers.size(), 2u);
  EXPECT_EQ(s.numbers[0].number, "555-1234");
  EXPECT_EQ(s.numbers[0].digits, "5551234");
  // `{}` is a delay that was not given, which does not compare equal to a delay of 0. The rate
  // stays 0 where the line names none.
  EXPECT_EQ(s.numbers[0].outcomes, (std::vector<DialOutcome>{{Kind::kBusy, 0, {}},
                                                             {Kind::kBusy, 0, seconds(1)},
                                                             {Kind::kConnect, 2400, seconds(3)}}));
  // Quotes keep the comma and the space inside one token; DialDigits then drops both.
  EXPECT_EQ(s.numbers[1].digits, "95550000");
  // A bare 20 means seconds. The line replaces the built-in no-carrier entry and does not add to
  // it.
  EXPECT_EQ(s.default_outcomes, (std::vector<DialOutcome>{{Kind::kNoAnswer, 0, seconds(20)}}));

  ASSERT_EQ(s.first_call.size(), 5u);
  EXPECT_EQ(s.first_call[0].kind, CallerStep::Kind::kExpect);
  EXPECT_EQ(s.first_call[0].text, "Select a Phone Number");
  EXPECT_EQ(s.first_call[0].pause, seconds(1));
  EXPECT_EQ(s.first_call[0].timeout, seconds(60));
  // Counted from the top of the text, with the comment line and the blank line included. A line
  // added above the script moves this number.
  EXPECT_EQ(s.first_call[0].line, 17);
  EXPECT_EQ(s.first_call[1].text, "1\r");
  EXPECT_EQ(s.first_call[1].typing, milliseconds(50));
  // "pause 2" and "wait 0.5s" fill the same field, once from a bare number and once from a
  // fraction with a unit.
  EXPECT_EQ(s.first_call[2].duration, seconds(2));
  EXPECT_EQ(s.first_call[3].duration, milliseconds(500));
  EXPECT_EQ(s.first_call[4].kind, CallerStep::Kind::kDrop);
  ASSERT_EQ(s.call_back.size(), 3u);
  // The step stays unset even though the text sets caller-pause to 750ms: the parser does not copy
  // the general value into steps.
  EXPECT_FALSE(s.call_back[0].pause.has_value());
  // Four bytes come back from four different escapes: hex, \e, the quote and the backslash.
  EXPECT_EQ(s.call_back[1].text, "\x01\x1b\"\\");
}

// An empty text is valid and leaves the values a new Scenario has, so this test pins the defaults
// declared in the header.
TEST(ScenarioTest, DefaultsWithAnEmptyFile) {
  Scenario s;
  std::string error;
  ASSERT_TRUE(ParseScenario("", &s, &error)) << error;
  EXPECT_TRUE(s.online_at_start);
  EXPECT_EQ(s.start_rate, 2400);
  EXPECT_EQ(s.connect_rate, 2400);
  EXPECT_TRUE(s.echo);
  EXPECT_TRUE(s.verbose);
  EXPECT_FALSE(s.quiet);
  EXPECT_TRUE(s.registers.empty());
  EXPECT_EQ(s.dtr_mode, 2);
  EXPECT_EQ(s.caller_pause, milliseconds(500));
  EXPECT_EQ(s.typing, milliseconds(0));
  EXPECT_EQ(s.default_outcomes, (std::vector<DialOutcome>{{Kind::kNoCarrier, 0, {}}}));
  EXPECT_TRUE(s.numbers.empty());
  EXPECT_TRUE(s.first_call.empty());
  EXPECT_TRUE(s.call_back.empty());

  // The same `s` is used again, which works because ParseScenario resets its target before
  // reading.
  ASSERT_TRUE(ParseScenario("start online\n", &s, &error)) << error;
  EXPECT_EQ(s.start_rate, 2400) << "the first call's rate when the line names none";
}

// on and yes, off and no, for each of the three switches; nothing else.
TEST(ScenarioTest, SwitchWords) {
  // `value` matters for valid words only; for the others the parse must fail.
  struct Case {
    const char* word;
    bool valid;
    bool value;
  };
  const Case cases[] = {{"on", true, true},    {"yes", true, true},  {"off", true, false},
                        {"no", true, false},   {"On", false, false}, {"1", false, false},
                        {"true", false, false}};
  // Three keys times seven words makes 21 parses.
  for (const char* key : {"echo", "verbose", "quiet"}) {
    for (const Case& c : cases) {
      std::string line = std::string(key) + " " + c.word + "\n";
      // The first line sets the opposite of the expected value, so a second line that had no
      // effect would show. For "on" the text is "echo off", then "echo on".
      std::string start = std::string(key) + (c.value ? " off\n" : " on\n");
      Scenario s;
      std::string error;
      ASSERT_EQ(ParseScenario(start + line, &s, &error), c.valid) << line;
      if (!c.valid) {
        EXPECT_EQ(error, "line 2: \"" + std::string(key) + "\" is on or off");
        continue;
      }
      bool got = std::string(key) == "echo"      ? s.echo
                 : std::string(key) == "verbose" ? s.verbose
                                                 : s.quiet;
      EXPECT_EQ(got, c.value) << line;
    }
  }
}

// Seconds with or without "s" and a fraction, or milliseconds; nothing
// negative, nothing beyond a million seconds, no other unit.
TEST(ScenarioTest, Durations) {
  struct Case {
    const char* text;
    bool valid;
    MonoTime value;
  };
  // The refused texts fail in different ways. "5m" leaves a letter unread, "nan" fails the
  // comparison with 0, and "inf" is above the limit. "3 s" never gets as far as a duration,
  // because it is two tokens where the keyword takes one value.
  const Case cases[] = {
      {"3", true, seconds(3)},
      {"3s", true, seconds(3)},
      {"0.5s", true, milliseconds(500)},
      {"1.25", true, milliseconds(1250)},
      {"500ms", true, milliseconds(500)},
      {"0ms", true, MonoTime(0)},
      {"1000000", true, seconds(1000000)},
      {"1000001", false, {}},
      {"-1", false, {}},
      {"5m", false, {}},
      {"ms", false, {}},
      {"s", false, {}},
      {"1.5.2s", false, {}},
      {"nan", false, {}},
      {"inf", false, {}},
      {"3 s", false, {}},
  };
  for (const Case& c : cases) {
    Scenario s;
    std::string error;
    std::string text = std::string("caller-pause ") + c.text + "\n";
    EXPECT_EQ(ParseScenario(text, &s, &error), c.valid) << c.text << ": " << error;
    // After a failure the field has no expected value, so only accepted texts are compared.
    if (c.valid) {
      EXPECT_EQ(s.caller_pause, c.value) << c.text;
    }
  }
}

// A file written with CR LF line ends reads as one with LF.
TEST(ScenarioTest, CrLfLineEnds) {
  Scenario s;
  std::string error;
  // If the carriage return were not treated as a blank, the outcome would be read as "busy" plus a
  // stray byte and refused.
  ASSERT_TRUE(ParseScenario(
      "start offline\r\ndial 1 busy\r\nscript call-back\r\n  send \"x\"\r\nend\r\n", &s, &error))
      << error;
  EXPECT_FALSE(s.online_at_start);
  EXPECT_EQ(s.numbers[0].digits, "1");
  ASSERT_EQ(s.call_back.size(), 1u);
  EXPECT_EQ(s.call_back[0].text, "x");
}

// Two hex digits in either case make one byte, any of the 256.
TEST(ScenarioTest, HexEscapesInEitherCase) {
  Scenario s;
  std::string error;
  ASSERT_TRUE(
      ParseScenario("script first-call\n"
                    "  send \"\\x41\\x7a\\xff\\xFF\\xaB\\x00\\x09\\x80!\"\n"
                    "end\n",
                    &s, &error))
      << error;
  ASSERT_EQ(s.first_call.size(), 1u);
  // The length 9 is needed because the sixth byte is zero, and a plain C string would end there.
  // The "!" shows that reading goes on right after the last escape.
  EXPECT_EQ(s.first_call[0].text, std::string("Az\xff\xff\xab\0\t\x80!", 9));
}

// The edges that are still good: the lowest and highest connect rate, a
// connect with only a delay, an option of 0, "end" with a comment.
TEST(ScenarioTest, EdgeValuesThatAreAccepted) {
  Scenario s;
  std::string error;
  ASSERT_TRUE(
      ParseScenario("start online 1\n"
                    "connect-rate 10000000\n"
                    "dial 1 connect 1, connect 10000000 after 0\n"
                    "dial 2 connect after 2s, busy\n"
                    "script call-back\n"
                    "  expect \"x\" pause 0 timeout 0.25s\n"
                    "  send \"y\" typing 0ms\n"
                    "end   # the end\n",
                    &s, &error))
      << error;
  EXPECT_EQ(s.start_rate, 1);
  EXPECT_EQ(s.connect_rate, 10000000);
  // The first entry has no delay and the second has one of 0, so the two must stay distinct. Both
  // ends of the rate range, 1 and 10000000, are accepted.
  EXPECT_EQ(
      s.numbers[0].outcomes,
      (std::vector<DialOutcome>{{Kind::kConnect, 1, {}}, {Kind::kConnect, 10000000, seconds(0)}}));
  // "after" directly behind "connect" is not taken for a rate, so the rate stays 0 and the delay
  // is still read.
  EXPECT_EQ(s.numbers[1].outcomes,
            (std::vector<DialOutcome>{{Kind::kConnect, 0, seconds(2)}, {Kind::kBusy, 0, {}}}));
  ASSERT_EQ(s.call_back.size(), 2u);
  // Compared with an optional, seconds(0) matches only if the option was stored; an unset pause
  // would fail here.
  EXPECT_EQ(s.call_back[0].pause, seconds(0));
  EXPECT_EQ(s.call_back[0].timeout, milliseconds(250));
  EXPECT_EQ(s.call_back[1].typing, milliseconds(0));
}

// Messages are compared in full, so a change of wording in the parser has to be made in this table
// too.
TEST(ScenarioTest, ErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"frobnicate 3\n", "line 1: unknown keyword \"frobnicate\""},
      {"\n\necho maybe\n", "line 3: \"echo\" is on or off"},
      {"dial 5551234 busy,\n", "line 1: an outcome is missing"},
      {"dial 5551234 engaged\n", "line 1: unknown outcome \"engaged\""},
      {"dial 5551234 busy busy\n", "line 1: unexpected \"busy\" after an outcome"},
      {"dial 5551234 connect fast\n", "line 1: bad connect rate \"fast\""},
      {"dial 5551234 busy after\n", "line 1: \"after\" needs a duration such as 3s"},
      {"dial 1 busy\ndial 1 voice\n", "line 2: number \"1\" is given twice"},
      {"dial 555-1234 busy\ndial \"(555) 1234\" voice\n",
       "line 2: number \"(555) 1234\" is given twice"},
      {"dial\n", "line 1: \"dial\" needs a number and its outcomes"},
      {"dial 1\n", "line 1: \"dial\" needs a number and its outcomes"},
      {"dial , busy\n", "line 1: \"dial\" needs a number and its outcomes"},
      {"dial \"default\" busy\n", "line 1: number \"default\" has no digits"},
      {"start offline 2400\n", "line 1: \"start\" is \"start online [RATE]\" or \"start offline\""},
      {"start online 2400 9600\n",
       "line 1: \"start\" is \"start online [RATE]\" or \"start offline\""},
      {"echo\n", "line 1: \"echo\" takes 1 value(s)"},
      {"caller-pause 1s 2s\n", "line 1: \"caller-pause\" takes 1 value(s)"},
      {"script\n", "line 1: \"script\" takes 1 value(s)"},
      {"register S7\n", "line 1: \"register\" is written like register S7=30"},
      {"register S7=256\n", "line 1: \"register\" is written like register S7=30"},
      {"register X7=1\n", "line 1: \"register\" is written like register S7=30"},
      {"dtr-mode 4\n", "line 1: \"dtr-mode\" is 0 to 3, as in &D"},
      {"dtr-mode\n", "line 1: \"dtr-mode\" takes 1 value(s)"},
      {"dial abc busy\n", "line 1: number \"abc\" has no digits"},
      {"script first-call\nexpect Hello\nend\n", "line 2: \"expect\" needs a quoted text"},
      {"script first-call\nsend \"x\" pause 1s\nend\n", "line 2: unexpected \"pause\""},
      {"script first-call\nsend \"unclosed\nend\n", "line 2: quoted text not closed"},
      {"script first-call\nsend \"\\q\"\nend\n", "line 2: bad escape in quoted text"},
      {"script first-call\njump\nend\n", "line 2: unknown caller step \"jump\""},
      {"script first-call\npause soon\nend\n", "line 2: \"pause\" needs one duration such as 0.5s"},
      {"script first-call\nexpect \"x\"\n", "line 3: script \"first-call\" has no \"end\""},
      {"script second-call\n", "line 1: unknown script \"second-call\" (first-call or call-back)"},
      {"register S300=1\n", "line 1: \"register\" is written like register S7=30"},
      {"start sideways\n", "line 1: \"start\" is \"start online [RATE]\" or \"start offline\""},
      {"typing -1s\n", "line 1: bad duration \"-1s\""},
      // a step option without its duration
      {"script first-call\nexpect \"x\" pause\nend\n",
       "line 2: \"pause\" needs a duration such as 0.5s"},
      {"script first-call\nexpect \"x\" timeout\nend\n",
       "line 2: \"timeout\" needs a duration such as 0.5s"},
      {"script first-call\nsend \"x\" typing\nend\n",
       "line 2: \"typing\" needs a duration such as 0.5s"},
      {"script first-call\nexpect \"x\" timeout 5s pause\nend\n",
       "line 2: \"pause\" needs a duration such as 0.5s"},
      {"script first-call\nexpect \"x\" pause soon\nend\n",
       "line 2: \"pause\" needs a duration such as 0.5s"},
      {"script first-call\nexpect \"x\" typing 1s\nend\n", "line 2: unexpected \"typing\""},
      {"script first-call\nexpect \"\"\nend\n",
       "line 2: \"expect\" needs a text that is not empty"},
      {"script first-call\ndrop now\nend\n", "line 2: \"drop\" takes nothing after it"},
      {"script first-call\nwait 1s 2s\nend\n", "line 2: \"wait\" needs one duration such as 0.5s"},
      // words after "end"
      {"script first-call\nend now\n", "line 2: \"end\" takes nothing after it"},
      {"script call-back\nsend \"x\"\nend \"x\"\n", "line 3: \"end\" takes nothing after it"},
      // connect rates
      {"dial 1 connect 0\n", "line 1: bad connect rate \"0\""},
      {"dial 1 connect 10000001\n", "line 1: bad connect rate \"10000001\""},
      {"dial 1 connect 9999999999\n", "line 1: bad connect rate \"9999999999\""},
      {"dial 1 connect 2400bps\n", "line 1: bad connect rate \"2400bps\""},
      {"dial 1 connect -2400\n", "line 1: bad connect rate \"-2400\""},
      {"start online 0\n", "line 1: bad rate \"0\""},
      {"start online fast\n", "line 1: bad rate \"fast\""},
      {"connect-rate 10000001\n", "line 1: bad rate \"10000001\""},
      {"connect-rate 0\n", "line 1: bad rate \"0\""},
      {"dial 1 \"busy\"\n", "line 1: unknown outcome \"busy\""},
      // hex escapes
      {"script first-call\nsend \"\\xg0\"\nend\n", "line 2: bad escape in quoted text"},
      {"script first-call\nsend \"\\x4\"\nend\n", "line 2: bad escape in quoted text"},
      {"script first-call\nsend \"\\x", "line 2: bad escape in quoted text"},
      {"\"start\" online\n", "line 1: a line starts with a keyword, not a quoted text"},
  };
  for (const Case& c : cases) {
    Scenario s;
    std::string error;
    // EXPECT lets the loop go on after a mismatch, and the input is printed to show which row
    // failed.
    EXPECT_FALSE(ParseScenario(c.text, &s, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

// A file that cannot be opened gives the path and the reason without a line number, since no text
// was parsed.
TEST(ScenarioTest, LoadNamesTheFile) {
  Scenario s;
  std::string error;
  EXPECT_FALSE(LoadScenario("/nonexistent/x.scn", &s, &error));
  EXPECT_EQ(error, "/nonexistent/x.scn: cannot be read");
}

TEST(ScenarioTest, ShippedExamplesParse) {
  // The build has to define TORNELLE_SOURCE_DIR as the root of the source tree. A bad example
  // prints its path and line through `error`.
  for (const char* name : {"callback-ok.scn", "busy-always.scn"}) {
    Scenario s;
    std::string error;
    EXPECT_TRUE(
        LoadScenario(std::string(TORNELLE_SOURCE_DIR) + "/sim/scenarios/" + name, &s, &error))
        << error;
  }
}

TEST(ScenarioTest, QuoteTextEscapes) {
  // 0x7f is the first byte above the printable range and comes out as an escape with upper-case
  // digits.
  EXPECT_EQ(QuoteText("AT\r\n\"\\\x7f"), "\"AT\\r\\n\\\"\\\\\\x7F\"");
  // The length 7 keeps the final zero byte in the input. Space and "~" are the two ends of the
  // printable range and stay as they are, while their neighbour 0x1f is escaped.
  EXPECT_EQ(QuoteText(std::string("\t\x1f \x7e\x80\xff\0", 7)), "\"\\t\\x1F ~\\x80\\xFF\\x00\"");
  // The letter, brackets, space, hyphen and comma are dropped; "*" and "#" are kept in their
  // places among the digits.
  EXPECT_EQ(DialDigits("T(555) 123-4567,*70#"), "5551234567*70#");
}

}  // namespace
}  // namespace tornelle::sim
