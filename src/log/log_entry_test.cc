/*
 * Checks that a composed line parses back to the same fields, and that near misses are refused.
 */
#include "log/log_entry.h"

#include <gtest/gtest.h>

namespace tornelle {
namespace {

TEST(LogEntryTest, WhatIsWrittenReadsBack) {
  const std::string line =
      ComposeLogEntry('+', {2026, 12, 21, 9, 5, 0}, " - VALIDATED     - Ann\x1b[2J at 555");
  EXPECT_EQ(line, "+ 12-21 09:05 *TN* - VALIDATED     - Ann?[2J at 555\r\n");
  // Takes off only the LF, so the parser has to drop the CR itself.
  const std::optional<LogEntry> entry = ParseLogEntry(line.substr(0, line.size() - 1));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->marker, '+');
  EXPECT_EQ(entry->month, 12);
  EXPECT_EQ(entry->day, 21);
  EXPECT_EQ(entry->hour, 9);
  EXPECT_EQ(entry->minute, 5);
  EXPECT_EQ(entry->text, " - VALIDATED     - Ann?[2J at 555");
}

TEST(LogEntryTest, LinesThatAreNoEntries) {
  // The near misses each break one thing: the length, a range, a digit or the program mark.
  for (const char* line : {
           "",
           "     %%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%",
           "     %%% Tornelle 1.15R  Log File % 12-21 % 14:03 %%%",
           "+ 12-21 14:03 *TN",     // cut short
           "+ 13-21 14:03 *TN* x",  // no such month
           "+ 12-32 14:03 *TN* x",
           "+ 12-21 24:00 *TN* x",
           "+ 1x-21 14:03 *TN* x",
           "+ 12-21 14:03 *XX* x",
       }) {
    EXPECT_FALSE(ParseLogEntry(line)) << line;
  }
  // Exactly 18 characters, the shortest line that is accepted; its marker is a blank.
  EXPECT_TRUE(ParseLogEntry("  01-02 03:04 *TN*"));  // the text may be empty
}

}  // namespace
}  // namespace tornelle
