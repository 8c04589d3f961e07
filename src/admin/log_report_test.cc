/*
 * Tests how log texts become outcomes, how entries get their years and which dates are accepted.
 * The outcomes are checked twice: against sample texts with fixed results, and row by row from the
 * table of endings against the manual page. The year tests read the result through Csv, so they
 * cover the order of rows and the --since limit as well.
 */
#include "admin/log_report.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "call/endings.h"
#include "log/log_entry.h"

namespace tornelle {
namespace {

TEST(OutcomeOfTest, EveryTextTheDoorWritesHasItsOutcome) {
  struct Case {
    const char* text;
    const char* word;
    char mark;
    int exit_code;
    const char* subject;
  } cases[] = {
      {" - VALIDATED     - Ann at 5551234", "VALIDATED", '+', 0, ""},
      {" - NOT VALIDATED - Ann at 5551234", "NOT VALIDATED", ' ', 2, ""},
      {" - NO CONNECT    - Ann at 5551234", "NO CONNECT", ' ', 2, ""},
      {" - USER ABORT    - Ann", "USER ABORT", '*', 5, ""},
      {" - PHONE DUPE    - Ann at 555-1234", "PHONE DUPE", '#', 4, ""},
      {" - LONG DISTANCE - Ann at 14155551234", "LONG DISTANCE", ' ', 7, ""},
      {" - INACTIVITY    - Ann", "INACTIVITY", ' ', 8, ""},
      {" - LOST CARRIER  - Ann at 5551234", "LOST CARRIER", '!', 9, ""},
      {" - ERR : Voice Connection - 555-1234", "VOICE", '!', 10, "555-1234"},
      {" - ERR : Bad Number Detection", "BAD NUMBER", '!', 11, ""},
      {" - ERR : NO FOSSIL", "NO FOSSIL", '!', 6, ""},
      {" - ERR : SysopName missing in tn.cfg", "NO SYSOPNAME", '!', 3, "tn.cfg"},
      {" - ERR : Stopped by SIGTERM", "STOPPED", '!', 1, "SIGTERM"},
      {" - ERR : Out of memory", "OUT OF MEMORY", '!', 1, ""},
      {" - ERR : /bbs/tnusers.dat", "FILE MISSING", '!', 1, "/bbs/tnusers.dat"},
      {" - ERR : stdio (a socket) cannot report carrier", "LINE WITHOUT CARRIER", '!', 6,
       "stdio (a socket)"},
      {" - ERR : no password on file for Ann", "NO PASSWORD", '!', 1, "Ann"},
      {" - ERR : the line did not hang up (carrier stayed)", "NOT HUNG UP", '!', 1, ""},
      // A tag of another version counts under its words.
      {" - NO RECORD     - Ann", "NO RECORD", '?', -1, ""},
  };
  // Every text is passed with the mark '?', which differs from the marks the door's own outcomes
  // expect. It shows that those come from the table, and only the unknown tag keeps the mark it
  // was given.
  for (const Case& c : cases) {
    std::string subject;
    const std::optional<Outcome> outcome = OutcomeOf('?', c.text, &subject);
    ASSERT_TRUE(outcome) << c.text;
    EXPECT_EQ(outcome->word, c.word) << c.text;
    EXPECT_EQ(outcome->mark, c.mark) << c.text;
    EXPECT_EQ(outcome->exit_code, c.exit_code) << c.text;
    EXPECT_EQ(subject, c.subject) << c.text;
  }
  // The first line of an abort, an empty text, a note without a tag, and a text too short to hold
  // a whole tag.
  for (const char* text : {" - ABORTED       - Ann at 5551234", "", "a note", " - VALID"}) {
    EXPECT_FALSE(OutcomeOf(' ', text)) << text;
  }
}

// The log's words and marks are explained in one table of tornelle(5):
// each outcome the door can log has its row there, with its exit code.
TEST(OutcomeOfTest, TheManualTablesEveryOutcome) {
  std::ifstream in(std::string(TORNELLE_SOURCE_DIR) + "/docs/tornelle.5");
  const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A page that could not be opened reads as empty, and stops the test here instead of failing for
  // each word.
  ASSERT_FALSE(page.empty());
  std::set<std::string> words;
  for (const EndingRow& row : EndingRows()) {
    std::string text;
    if (row.log == LogLines::kOutcome) {
      text = std::string(row.text);
    } else if (row.log == LogLines::kAbort) {
      // The table holds an abort's reason only, while OutcomeOf expects the line with its tag in
      // front.
      text = std::string(kErrorTag) + std::string(row.text);
    } else {
      continue;
    }
    const std::optional<Outcome> outcome = OutcomeOf(row.marker, text);
    ASSERT_TRUE(outcome) << text;
    EXPECT_EQ(outcome->exit_code, row.exit_code) << text;
    words.insert(outcome->word + " " + std::to_string(outcome->exit_code));
  }
  // Added by hand, as OutcomeOf settles this tag before it looks at the rows.
  words.insert("VALIDATED 0");
  for (const std::string& word : words) {
    // Split at the last blank, since words hold blanks themselves: "NO CONNECT 2" gives "NO
    // CONNECT" and "2".
    const std::string name = word.substr(0, word.rfind(' '));
    const std::string code = word.substr(word.rfind(' ') + 1);
    // A row of the table: the word, its mark, its exit code, between tabs.
    const size_t at = page.find("\n" + name + "\t");
    ASSERT_NE(at, std::string::npos) << name;
    // The inner search finds the tab behind the name, the outer one the tab behind the mark; the
    // code starts one further on.
    const size_t code_at = page.find('\t', page.find('\t', at + 1) + 1) + 1;
    // The tab is compared too, so that a code of 1 does not pass for 10.
    EXPECT_EQ(page.substr(code_at, code.size() + 1), code + "\t") << name;
  }
}

TEST(LogReportTest, EachEntryTakesTheYearCountedBackFromTheLastWrite) {
  const std::string log =
      "+ 11-30 10:00 *TN* - VALIDATED     - A at 1\r\n"
      "+ 12-31 23:59 *TN* - VALIDATED     - B at 2\r\n"
      "+ 01-01 00:01 *TN* - VALIDATED     - C at 3\r\n"
      "  01-04 12:00 *TN* - NO CONNECT    - D at 4\r\n";
  LogReport by_month(Period::kMonth, std::nullopt);
  // Going back from 5 January 2027, only the step from 01-01 to 12-31 turns the year, which puts
  // December and November in 2026.
  by_month.AddLog(log, {2027, 1, 5, 8, 0, 0});
  EXPECT_EQ(by_month.Csv(),
            "period,outcome,mark,exit_code,count\n"
            "2026-11,VALIDATED,+,0,1\n"
            "2026-12,VALIDATED,+,0,1\n"
            "2027-01,VALIDATED,+,0,1\n"
            "2027-01,NO CONNECT,,2,1\n");
  // Written last on 3 January although its last entry is of 4 January (a
  // copy's time, a clock set back): that entry is of the year before.
  LogReport copied(Period::kDay, Date{2026, 1, 1});
  // Here 01-04 is later than 3 January, so both January entries fall in 2026 and the older two in
  // 2025, before the limit. The entry of 1 January is on the limit and stays.
  copied.AddLog(log, {2027, 1, 3, 8, 0, 0});
  EXPECT_EQ(copied.Csv(),
            "period,outcome,mark,exit_code,count\n"
            "2026-01-01,VALIDATED,+,0,1\n"
            "2026-01-04,NO CONNECT,,2,1\n");
}

TEST(LogReportTest, DatesForSince) {
  EXPECT_EQ(ParseDate("2026-12-21"), (Date{2026, 12, 21}));
  EXPECT_EQ(ParseDate("2026-12"), (Date{2026, 12, 1}));
  EXPECT_EQ(ParseDate("2024-02-29"), (Date{2024, 2, 29}));
  // Covers a day the year lacks, a month above 12, parts without their leading zero, a short year,
  // wrong separators and texts of the wrong length.
  for (const char* bad : {"2026-02-29", "2026-13", "2026-1-5", "26-12-21", "2026/12/21", "", "x"}) {
    EXPECT_FALSE(ParseDate(bad)) << bad;
  }
}

}  // namespace
}  // namespace tornelle
