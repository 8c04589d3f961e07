/*
 * Runs small configurations through CheckConfiguration on a fake platform and compares the return
 * code and the exact wording of the report with what is expected. Most cases append lines to kGood
 * or swap some of its lines; the fixture writes the result as tn.cfg, runs the check and keeps the
 * report for searching. The files and the port that the check will meet must be set up in the same
 * FakePlatform before that. Many expectations hold line numbers counted from kGood, so adding or
 * removing one of its lines breaks them. The last cases try the keyword suggestion alone, and the
 * sample and example configurations of the source tree.
 */
#include "config/config_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/testing/fake_platform.h"
#include "run/exit_info.h"

namespace tornelle {
namespace {

// A configuration with nothing to complain about, eleven lines long, so
// that the line a case adds is line 12.
constexpr std::string_view kGood =
    "SYSOPNAME John Smith\r\n"
    "PORTDEVICE none\r\n"
    "DIALPREFIX ATDT\r\n"
    "MAXATTEMPTS 3\r\n"
    "MODEMTIMEOUT 45\r\n"
    "USERTIMEOUT 120\r\n"
    "MODEMINIT ATZ|\r\n"
    "LOGPATH tn.log\r\n"
    "VALIDGOODBYE valid.txt\r\n"
    "INVALIDGOODBYE invalid.txt\r\n"
    "EXITINFOPATH exitinfo.bbs\r\n";

// A drop file whose record holds `password` and nothing else.
std::string DropFileWith(std::string_view password) {
  // The baud rate stays as a new record has it, which the check takes for a local caller's. The
  // first half of APortThatCannotReportCarrier depends on that.
  ExitInfoRecord record;
  record.SetString(ExitInfoRecord::kPassword, 15, password);
  return record.Image();
}

// Google Test builds a new fixture for each TEST_F, so the fake platform and the report start
// fresh there. Within one test they are shared: a file written or a port setting made before a
// loop holds for every pass of it.
class ConfigCheckTest : public ::testing::Test {
 protected:
  ConfigCheckTest() {
    // These are the three files kGood names and the check looks for. The password matters, since a
    // drop file without one is a problem by itself and would turn every expected 0 into 1.
    fp.dir.Write("exitinfo.bbs", DropFileWith("SECRET"));
    fp.dir.Write("valid.txt", "Welcome aboard.\r\n");
    fp.dir.Write("invalid.txt", "Sorry.\r\n");
  }

  // Each call overwrites tn.cfg and replaces the report, so a search after it sees the latest run
  // only. Files written earlier by the test stay in place.
  int Check(std::string_view contents) {
    fp.dir.Write("tn.cfg", contents);
    std::ostringstream out;
    // The bare name is passed because the report puts it before each problem as given, for example
    // "tn.cfg:12:".
    const int code = CheckConfiguration(fp.platform(), "tn.cfg", out);
    report = out.str();
    return code;
  }

  bool ReportHasLine(const std::string& line) const {
    // The line breaks on both sides make this a match of a whole line, and the one put before the
    // report lets its first line match too. So "SYSNAME2 has no value" is not satisfied by a line
    // that goes on with a hint in brackets, as the one for SYSNAME1 does.
    return ("\n" + report).find("\n" + line + "\n") != std::string::npos;
  }

  FakePlatform fp;
  // Also streamed into the failure messages. A message is built after the compared call has
  // returned, so "EXPECT_EQ(Check(...), 0) << report" prints the report of that very call.
  std::string report;
};

TEST_F(ConfigCheckTest, AGoodConfigurationHasNoProblemsAndShowsItsValues) {
  EXPECT_EQ(Check(kGood), 0) << report;
  EXPECT_TRUE(ReportHasLine("No problems found.")) << report;
  EXPECT_TRUE(ReportHasLine("  SYSOPNAME         line 1     \"John Smith\"")) << report;
  // The | that ends ATZ| in kGood is shown as the carriage return it stands for.
  EXPECT_TRUE(ReportHasLine("  MODEMINIT         line 7     \"ATZ<CR>\"")) << report;
  EXPECT_TRUE(ReportHasLine("  USERTIMEOUT       line 6     120 seconds")) << report;
  EXPECT_TRUE(ReportHasLine("  SECLEVEL          default    not set")) << report;
  EXPECT_TRUE(ReportHasLine("  PORTDEVICE        line 2     \"none\": opened and closed again"))
      << report;
  // Comparing the whole list proves a single open: "none" also goes through the platform, once,
  // and no second device is tried.
  EXPECT_EQ(fp.ports.opened, std::vector<std::string>{"none"});
  EXPECT_FALSE(fp.ports.is_open()) << "the port is closed again at once";
  EXPECT_FALSE(fp.dir.Exists("tn.log")) << "the check writes nothing";
}

// Lines that begin with % are comments, whatever follows: nothing to check.
TEST_F(ConfigCheckTest, CommentLinesAreNoProblem) {
  EXPECT_EQ(Check("% the node's settings\r\n%PORTDEVICE /dev/nowhere\r\n%\r\n%XYZZY 12\r\n" +
                  std::string(kGood)),
            0)
      << report;
  EXPECT_TRUE(ReportHasLine("No problems found.")) << report;
  EXPECT_EQ(report.find("XYZZY"), std::string::npos) << report;
  EXPECT_EQ(report.find("nowhere"), std::string::npos) << report;
}

// Without either file a screening check is off: said, but no problem.
TEST_F(ConfigCheckTest, AbsentScreeningFilesAreNotedButAreNoProblem) {
  const std::string user_dir =
      "tn.cfg: USERDIR is not set: there is no duplicate-number check, so one phone number can "
      "validate any number of callers";
  const std::string bad_number =
      "tn.cfg: BADNUMBER is not set: there is no bad-number list, so only service and emergency "
      "numbers are refused as bad, and a number a voice answered is not locked out";
  EXPECT_EQ(Check(kGood), 0) << report;
  // Searched as one block, because ReportHasLine cannot show order: the heading, the USERDIR note,
  // the BADNUMBER note, a blank line and then the verdict.
  EXPECT_NE(report.find("\nNotes:\n" + user_dir + "\n" + bad_number + "\n\nNo problems found.\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(Check(std::string(kGood) + "USERDIR users.dup\r\n"), 0) << report;
  EXPECT_FALSE(ReportHasLine(user_dir)) << report;
  EXPECT_TRUE(ReportHasLine(bad_number)) << report;
  // users.dup and bad.lst do not exist here, and that is accepted: naming them is enough to
  // silence both notes, and the heading goes with them.
  EXPECT_EQ(Check(std::string(kGood) + "USERDIR users.dup\r\nBADNUMBER bad.lst\r\n"), 0) << report;
  EXPECT_EQ(report.find("Notes:"), std::string::npos) << report;
}

// The added lines are 12 to 19. Keywords in small letters must work and be shown in capitals, and
// so must the words NOSTRIP and the flag pattern.
TEST_F(ConfigCheckTest, ValuesAreShownAsTheRunConvertsThem) {
  EXPECT_EQ(Check(std::string(kGood) + "port 1.5\r\n"
                                       "areacode 212\r\n"
                                       "AREACODE 718\r\n"
                                       "YOURCODELD nostrip\r\n"
                                       "LDSTART 2300\r\n"
                                       "LDGOODBYE valid.txt\r\n"
                                       "AFLAG x-NNNNNN\r\n"
                                       "DISPLAY plain\r\n"),
            0)
      << report;
  // 1.5 is shown as 2, while WAITTIME 12.5 in TheMeaningOfEachValueIsShown is shown as 12: a half
  // goes to the even neighbour, not always up.
  EXPECT_TRUE(ReportHasLine("  PORT              line 12    2")) << report;
  EXPECT_TRUE(ReportHasLine("  AREACODE          lines 13,14 \"212\", \"718\"")) << report;
  EXPECT_TRUE(ReportHasLine("  YOURCODELD        line 15    NOSTRIP")) << report;
  EXPECT_TRUE(ReportHasLine("  LDSTART           line 16    2300 (23:00)")) << report;
  // X sets a flag, - clears it and N keeps it. The drop file's flag byte starts at 0, so setting
  // flag 1 and clearing flag 2 gives 1.
  EXPECT_TRUE(
      ReportHasLine("  AFLAG             line 18    \"X-NNNNNN\" sets 1, clears 2, keeps "
                    "3 4 5 6 7 8; with the drop file as it is now, byte 1"))
      << report;
}

TEST_F(ConfigCheckTest, EachMistakeIsReportedWithItsLine) {
  struct Case {
    std::string added;  // becomes line 12 onwards
    // The full text of one line of the report, place included. A problem caused by a setting that
    // is absent has no line number, as with LDGOODBYE after LONGDISTANCE NOLDCALL.
    std::string problem;
  } cases[] = {
      {"MAXATEMPTS 3",
       "tn.cfg:12: MAXATEMPTS is not a keyword, the line is ignored; did you "
       "mean MAXATTEMPTS?"},
      {"PORT=1", "tn.cfg:12: PORT=1 is not a keyword, the line is ignored; did you mean PORT?"},
      {"PORT\t1",
       "tn.cfg:12: PORT\t1 is not a keyword, the line is ignored; did you mean PORT? "
       "A tab does not separate keyword and value: use a blank"},
      {"FROBNICATE yes", "tn.cfg:12: FROBNICATE is not a keyword, the line is ignored"},
      {" SYSNAME1 The Board",
       "tn.cfg:12: the line begins with a blank, so it has no keyword "
       "and is ignored"},
      {"SYSNAME1",
       "tn.cfg:12: SYSNAME1 has no value (a blank separates the keyword from its "
       "value)"},
      {"SYSNAME2 ", "tn.cfg:12: SYSNAME2 has no value"},
      {"WAITTIME three", "tn.cfg:12: WAITTIME \"three\" is not a number; a run takes 0"},
      {"SECLEVEL 50x", "tn.cfg:12: SECLEVEL \"50x\" is not a number; a run reads 50"},
      {"TIMELIMIT 99999",
       "tn.cfg:12: TIMELIMIT \"99999\" is beyond -32768 to 32767; a run "
       "takes 32767"},
      {"LDSTART 23:00",
       "tn.cfg:12: LDSTART \"23:00\" is not a number; a run reads 23 (write a "
       "time of day as HHMM, such as 2300)"},
      {"LDSTART 2400\r\nLDGOODBYE valid.txt",
       "tn.cfg:12: LDSTART 2400 is no time of day: write HHMM from 0000 to 2359"},
      {"LDSTOP 1260", "tn.cfg:12: LDSTOP 1260 is no time of day: write HHMM from 0000 to 2359"},
      {"FOREGROUND 32",
       "tn.cfg:12: FOREGROUND 32 is out of range: 0-15 are colours, 16-31 the "
       "same blinking"},
      {"WINDOWBACKGROUND 9", "tn.cfg:12: WINDOWBACKGROUND 9 is out of range: backgrounds are 0-7"},
      {"DISPLAY DIRECT\r\nFOREGROUND 7\r\nBACKGROUND 7",
       "tn.cfg:13: FOREGROUND and BACKGROUND are the same colour: the local screen's text is "
       "invisible"},
      {"MAXATTEMPTS 0", "tn.cfg:12: MAXATTEMPTS is 0: no call-back would ever be dialled"},
      {"USERTIMEOUT 0",
       "tn.cfg:12: USERTIMEOUT is 0 seconds: every line input of a remote "
       "caller would end at once as inactivity"},
      {"AFLAG X-NN NNNN",
       "tn.cfg:12: AFLAG \"X-NN NNNN\" holds characters other than X - N 0 1; "
       "a run keeps the set's flags as they are"},
      {"BFLAG XX",
       "tn.cfg:12: BFLAG \"XX\" has 2 characters; a pattern has one per flag, eight "
       "in all"},
      {"AREACODE 1\r\nAREACODE 2\r\nAREACODE 3\r\nAREACODE 4\r\nAREACODE 5\r\nAREACODE 6",
       "tn.cfg:17: more than five AREACODE lines; this one and those after it are dropped"},
      {"AREACODE 217 ",
       "tn.cfg:12: AREACODE \"217 \" is not three digits; a run ignores it, so the board has no "
       "area code of its own and seven-digit numbers get none"},
      {"AREACODE (217)",
       "tn.cfg:12: AREACODE \"(217)\" is not three digits; a run ignores it, so the board has no "
       "area code of its own and seven-digit numbers get none"},
      {"AREACODE 217\r\nAREACODE 1309",
       "tn.cfg:13: AREACODE \"1309\" is not three digits; a run ignores it"},
      {"QUICKPHONE HOMEPHONE\r\nQUICKPHONE DATAPHONE\r\nQUICKPHONE HOMEPHONE",
       "tn.cfg:14: more than two QUICKPHONE lines; this one and those after it are dropped"},
      {"QUICKPHONE WORKPHONE",
       "tn.cfg:12: QUICKPHONE \"WORKPHONE\": the menu offers HOMEPHONE or "
       "DATAPHONE only"},
      {"LONGDISTANCE NOLDCALLS",
       "tn.cfg:12: LONGDISTANCE \"NOLDCALLS\": only NOLDCALL refuses "
       "long-distance call-backs; this value allows them"},
      {"EDITPHONE yes",
       "tn.cfg:12: EDITPHONE \"yes\": 0, 1 or 2 (no new numbers; new numbers; "
       "new numbers that replace the data phone)"},
      {"DISPLAY DIRCT",
       "tn.cfg:12: DISPLAY \"DIRCT\": did you mean DIRECT? Only DIRECT selects "
       "the windowed screen"},
      {"MODEMRESET ATZ",
       "tn.cfg:12: MODEMRESET \"ATZ\" does not end in |, so the modem sees no "
       "carriage return after it"},
      {"USERDIR nowhere/users.dat",
       "tn.cfg:12: USERDIR \"nowhere/users.dat\": the directory \"nowhere\" does not exist, "
       "so the file cannot be created: the run ends with exit code 1 at the duplicate-number "
       "check"},
      {"BADNUMBER .",
       "tn.cfg:12: BADNUMBER \".\" is a directory, not a file: the run ends with exit code 1 "
       "at the bad-number check"},
      {"LOGPATH  tn.log",
       "tn.cfg:12: LOGPATH \" tn.log\": the blanks around the name are part "
       "of it"},
      {"LOGPATH tn.log ",
       "tn.cfg:12: LOGPATH \"tn.log \": the blanks around the name are part of it"},
      {"VALIDGOODBYE valid.txt\t",
       "tn.cfg:12: VALIDGOODBYE \"valid.txt<9>\": the blanks around the name are part of it"},
      {"BACKGROUND 8", "tn.cfg:12: BACKGROUND 8 is out of range: backgrounds are 0-7"},
      {"WINDOWFOREGROUND -1",
       "tn.cfg:12: WINDOWFOREGROUND -1 is out of range: 0-15 are colours, 16-31 the same "
       "blinking"},
      {"LDSTOP -1", "tn.cfg:12: LDSTOP -1 is no time of day: write HHMM from 0000 to 2359"},
      {"MODEMTIMEOUT -2",
       "tn.cfg:12: MODEMTIMEOUT is -2 seconds: no dial attempt would wait for the connection"},
      {"SECLEVEL -32768", "tn.cfg:12: SECLEVEL is negative: security levels count from 0"},
      {"TIMELIMIT -32769",
       "tn.cfg:12: TIMELIMIT \"-32769\" is beyond -32768 to 32767; a run takes -32768"},
      {"USERDIR torn.dup",
       "tn.cfg:12: the duplicate-number file \"torn.dup\" is not a whole number of 60-byte "
       "records"},
      {"VALIDGOODBYE gone.txt",
       "tn.cfg:12: VALIDGOODBYE \"gone.txt\" does not exist: the run "
       "ends with exit code 1 after a correct password"},
      {"LONGDISTANCE NOLDCALL",
       "tn.cfg: LDGOODBYE is not set: the file to show when a "
       "long-distance call-back is refused cannot be opened, and the "
       "run ends with exit code 1"},
      {"EXITINFOPATH node9/exitinfo.bbs",
       "tn.cfg:12: the drop file \"node9/exitinfo.bbs\" cannot be there: the directory \"node9\" "
       "does not exist; every run ends with exit code 1"},
  };
  // One byte more than a 60-byte record, for the USERDIR torn.dup case.
  fp.dir.Write("torn.dup", std::string(61, ' '));
  for (const Case& c : cases) {
    EXPECT_EQ(Check(std::string(kGood) + c.added + "\r\n"), 1) << c.added;
    // Only the presence of the expected line is tested. A case may bring further problems: the six
    // AREACODE lines, for instance, also hold values that are not three digits.
    EXPECT_TRUE(ReportHasLine(c.problem)) << c.added << "\n" << report;
  }
}

// The good configuration with the first of `lines` for each of its keywords
// in place of its own line of that keyword, and the rest added at its end.
std::string GoodWith(const std::string& lines) {
  // Cuts at each CR LF and drops it; an empty text gives no lines, which is how a case with ""
  // leaves kGood unchanged. With "A 1\r\nB 2" the first piece ends at 3 and the next starts at 5.
  auto split = [](std::string_view text) {
    std::vector<std::string> out;
    for (size_t at = 0; at < text.size();) {
      // For a last line without CR LF, find returns npos and the minimum brings that down to the
      // end of the text. The position then moves past the end and stops the loop.
      const size_t end = std::min(text.find("\r\n", at), text.size());
      out.emplace_back(text.substr(at, end - at));
      at = end + 2;
    }
    return out;
  };
  // Without a blank, find gives npos and the whole line is the keyword. The comparison below is
  // exact, so a keyword in small letters would be appended instead of replacing the line in kGood.
  auto keyword = [](const std::string& line) { return line.substr(0, line.find(' ')); };
  std::vector<std::string> added = split(lines);
  std::string config;
  for (const std::string& line : split(kGood)) {
    auto replacement = std::find_if(added.begin(), added.end(), [&](const std::string& a) {
      return keyword(a) == keyword(line);
    });
    if (replacement == added.end()) {
      config += line + "\r\n";
    } else {
      config += *replacement + "\r\n";
      // Erased once used, so that a second line for the same keyword is appended as a repeat. The
      // text has to be copied before this, since erase makes the iterator invalid.
      added.erase(replacement);
    }
  }
  for (const std::string& line : added) {
    config += line + "\r\n";
  }
  return config;
}

// Each value at the edge of what its keyword takes is fine.
TEST_F(ConfigCheckTest, ValuesAtTheEdgesOfTheirRangesPass) {
  // 120 bytes are two whole 60-byte records.
  fp.dir.Write("users.dup", std::string(120, ' '));
  // No records at all is a whole number of them too, so an empty file must pass.
  fp.dir.Write("empty.dup", "");
  for (const char* added : {
           "DISPLAY DIRECT\r\nFOREGROUND 31\r\nBACKGROUND 7",
           "DISPLAY DIRECT\r\nFOREGROUND 8\r\nBACKGROUND 0",
           "WINDOWFOREGROUND 31\r\nWINDOWBACKGROUND 7",
           "FOREGROUND 0\r\nWINDOWBACKGROUND 0",
           "USERTIMEOUT 1",
           "USERTIMEOUT 0.5",
           "MODEMTIMEOUT 1",
           "MAXATTEMPTS 1",
           "TIMELIMIT 32767",
           "SECLEVEL 0\r\nTIMELIMIT 0\r\nWAITTIME 0\r\nPORT 0\r\nWINDOWFRAME 0",
           "LDSTART 2359\r\nLDSTOP 0000\r\nLDGOODBYE valid.txt",
           "LDSTART 0\r\nLDSTOP 1259\r\nLDGOODBYE valid.txt",
           "USERDIR users.dup",
           "USERDIR empty.dup",
           "USERDIR new.dup\r\nBADNUMBER bad.lst",
           "EDITPHONE 2",
           "HITANYKEY no\r\nSLOWMODEM on\r\nLONGDISTANCE ldcall",
           "DISPLAY direct\r\nBACKGROUND 1",
       }) {
    // The colour pairs guard the same-colour test: 31 is colour 15 blinking, so it differs from
    // background 7, and 8 differs from 0, although the low three bits agree in both. USERTIMEOUT
    // 0.5 passes where 0 is a problem, so the fraction must not be taken for zero. LDSTOP 1259 is
    // the neighbour of 1260, which is refused.
    EXPECT_EQ(Check(GoodWith(added)), 0) << added << "\n" << report;
  }
}

// What the report says a value means, for the keywords whose values are
// words or switches, and for settings left at their defaults.
TEST_F(ConfigCheckTest, TheMeaningOfEachValueIsShown) {
  struct Case {
    std::string added;
    // The repeated EDITPHONE shows two things at once: the text is that of the last line, "0", but
    // the meaning is still that of the 2 before it. A later 0 does not take back the replacing of
    // the data phone.
    std::string shown;
  } cases[] = {
      {"", "  EDITPHONE         default    \"\" (no new numbers)"},
      {"EDITPHONE 0", "  EDITPHONE         line 12    \"0\" (no new numbers)"},
      {"EDITPHONE 1", "  EDITPHONE         line 12    \"1\" (new numbers, for this call only)"},
      {"EDITPHONE 2", "  EDITPHONE         line 12    \"2\" (new numbers, kept as the data phone)"},
      {"EDITPHONE 2\r\nEDITPHONE 0",
       "  EDITPHONE         lines 12,13 \"0\" (new numbers, kept as the data phone)"},
      {"", "  WAITTIME          default    0 seconds"},
      {"WAITTIME 1", "  WAITTIME          line 12    1 second"},
      {"WAITTIME 12.5", "  WAITTIME          line 12    12 seconds"},
      {"USERTIMEOUT 1", "  USERTIMEOUT       line 6     1 second"},
      {"", "  MODEMTIMEOUT      line 5     45 seconds"},
      {"", "  YOURCODELD        default    strip the area code"},
      {"", "  DISPLAY           default    \"\" (plain)"},
      {"DISPLAY direct", "  DISPLAY           line 12    \"DIRECT\" (windowed)"},
      {"", "  LDSTOP            default    0 (00:00)"},
      {"LDSTOP 905", "  LDSTOP            line 12    905 (09:05)"},
      {"", "  USERDIR           default    not set"},
      {"", "  AREACODE          default    none"},
      {"", "  AFLAG             default    not set"},
      {"", "  EXITINFOPATH      line 11    \"exitinfo.bbs\""},
  };
  for (const Case& c : cases) {
    // The return code is left unread, because these cases are about the wording of the settings
    // table alone.
    Check(GoodWith(c.added));
    EXPECT_TRUE(ReportHasLine(c.shown)) << c.added << "\n" << report;
  }
}

TEST_F(ConfigCheckTest, APatternWithoutAFlagByteIsShownKeepingTheFlags) {
  std::string record = DropFileWith("SECRET");
  // The byte after kFlags is the one BFLAG works on: 0x21 is the 33 expected below, while CFLAG's
  // byte is still 0.
  record[ExitInfoRecord::kFlags + 1] = 0x21;
  fp.dir.Write("exitinfo.bbs", record);
  // The BFLAG pattern has the right eight characters, but the blank among them makes it unusable
  // as a whole: the two X at its front set nothing, and the byte stays 33. CFLAG without a value
  // is an empty pattern with the same effect.
  EXPECT_EQ(Check(std::string(kGood) + "BFLAG xX-- NN0\r\nCFLAG\r\n"), 1);
  EXPECT_TRUE(
      ReportHasLine("  BFLAG             line 12    \"XX-- NN0\" keeps 1 2 3 4 5 6 7 8; "
                    "with the drop file as it is now, byte 33"))
      << report;
  EXPECT_TRUE(
      ReportHasLine("  CFLAG             line 13    \"\" keeps 1 2 3 4 5 6 7 8; with the "
                    "drop file as it is now, byte 0"))
      << report;
}

// A drop file without a password, as a board writing the older, longer
// layout leaves it for every caller: the check says what a run would.
TEST_F(ConfigCheckTest, ADropFileWithoutAPasswordIsAProblem) {
  // A password of blanks only must count as none.
  for (const char* password : {"", "   "}) {
    ExitInfoRecord record;
    // The report quotes the caller's name from the record, so it has to be filled in here.
    record.SetString(ExitInfoRecord::kUserName, 35, "John Doe");
    record.SetString(ExitInfoRecord::kPassword, 15, password);
    fp.dir.Write("exitinfo.bbs", record.Image());
    EXPECT_EQ(Check(kGood), 1) << report;
    EXPECT_TRUE(
        ReportHasLine("tn.cfg:11: the drop file \"exitinfo.bbs\": no password on file for "
                      "\"John Doe\"; nobody can be validated, so a run ends with exit code 1 "
                      "before anything is dialled"))
        << report;
  }
}

TEST_F(ConfigCheckTest, MissingSettingsThatBreakEveryRun) {
  // PORTDEVICE stays in, since without it the check would go on to try a serial port. The problems
  // below come from settings that have no line, so they begin with "tn.cfg:" and no number.
  EXPECT_EQ(Check("% nothing but a comment\r\nPORTDEVICE none\r\n"), 1);
  for (const char* problem : {
           "tn.cfg: SYSOPNAME is missing or empty; every run ends at once with exit code 3",
           "tn.cfg: MAXATTEMPTS is 0: no call-back would ever be dialled",
           "tn.cfg: USERTIMEOUT is 0 seconds: every line input of a remote caller would end at "
           "once as inactivity",
           "tn.cfg: MODEMTIMEOUT is 0 seconds: no dial attempt would wait for the connection",
           "tn.cfg: DIALPREFIX is empty: the modem gets no dial command",
           "tn.cfg: LOGPATH is not set: no outcome is ever logged",
           "tn.cfg: VALIDGOODBYE is not set: the file to show after a correct password cannot be "
           "opened, and the run ends with exit code 1",
       }) {
    EXPECT_TRUE(ReportHasLine(problem)) << problem << "\n" << report;
  }
}

// A keyword given again (as the README's simulator recipe does with
// PORTDEVICE) and a drop file the board has not written yet are worth
// knowing, and no reason to change the file.
TEST_F(ConfigCheckTest, NotesAreShownButFindNoProblem) {
  struct Case {
    std::string added;
    std::string note;
  } cases[] = {
      {"DIALPREFIX ATDP", "tn.cfg:12: DIALPREFIX is given again; this line replaces line 3"},
      {"PORTDEVICE none", "tn.cfg:12: PORTDEVICE is given again; this line replaces line 2"},
      {"EXITINFOPATH EXITINFO.BBS\r\nAFLAG XNNNNNNN",
       "tn.cfg:12: the drop file \"EXITINFO.BBS\" is not there now; the board writes it before "
       "it starts the door (for a trial, tornelle-admin dropfile new EXITINFO.BBS makes one), "
       "and a run without it ends with exit code 1"},
  };
  std::filesystem::remove(fp.dir.Path("exitinfo.bbs"));  // not found in another letter case
  for (const Case& c : cases) {
    // The drop file is gone for the first two cases as well, so its absence must leave their
    // result at 0 too.
    EXPECT_EQ(Check(std::string(kGood) + c.added + "\r\n"), 0) << c.added << "\n" << report;
    EXPECT_TRUE(ReportHasLine("Notes:")) << report;
    EXPECT_TRUE(ReportHasLine(c.note)) << c.added << "\n" << report;
    EXPECT_TRUE(ReportHasLine("No problems found.")) << report;
  }
}

// Whatever line first needs it, a drop file that is there but unusable is
// told at the line that names it.
TEST_F(ConfigCheckTest, AnUnusableDropFileIsToldAtItsEXITINFOPATHLine) {
  // The file exists but has 100 of the 476 bytes of a record. That makes it a problem, where a
  // file that is not there is only a note.
  fp.dir.Write("short.bbs", std::string(100, '\0'));
  EXPECT_EQ(Check(std::string(kGood) + "EXITINFOPATH short.bbs\r\nAFLAG XNNNNNNN\r\n"), 1);
  EXPECT_TRUE(
      ReportHasLine("tn.cfg:12: the drop file \"short.bbs\" cannot be read: short.bbs is shorter "
                    "than one record: 100 of 476 bytes; the run ends with exit code 1"))
      << report;
}

// A run reads the drop file at the flag line, from the path in force there.
TEST_F(ConfigCheckTest, AFlagLineBetweenTwoEXITINFOPATHLinesReadsTheFirst) {
  EXPECT_EQ(Check(std::string(kGood) +
                  "EXITINFOPATH gone/none.bbs\r\nAFLAG XXXXXXXX\r\nEXITINFOPATH exitinfo.bbs\r\n"),
            1);
  EXPECT_TRUE(ReportHasLine("tn.cfg:13: this flag line reads the drop file \"gone/none.bbs\" (the "
                            "EXITINFOPATH given before it), which cannot be read; every run ends "
                            "here with exit code 1"))
      << report;
}

TEST_F(ConfigCheckTest, AFlagLineBeforeEXITINFOPATHReadsTheDefaultDropFile) {
  // A full record of zero bytes, so the later path is there and readable. It holds no password
  // either, so the 1 expected below does not prove the flag line's problem; the search for its
  // text does.
  fp.dir.Write("node1/exitinfo.bbs", std::string(476, '\0'));
  std::string config(kGood);
  // 25 is the length of "EXITINFOPATH exitinfo.bbs".
  config.replace(config.find("EXITINFOPATH exitinfo.bbs"), 25, "EXITINFOPATH node1/exitinfo.bbs");
  EXPECT_EQ(Check("AFLAG XXXXXXXX\r\n" + config), 1);
  EXPECT_TRUE(
      ReportHasLine("tn.cfg:1: this flag line reads the drop file exitinfo.bbs, since "
                    "EXITINFOPATH comes later (line 12); put EXITINFOPATH first"))
      << report;
}

TEST_F(ConfigCheckTest, APortThatCannotBeOpened) {
  // Makes the fake refuse to open a port; the text comes back in the report as the reason.
  fp.ports.refuse = "Connection refused";
  std::string config(kGood);
  config.replace(config.find("PORTDEVICE none"), 15, "PORTDEVICE rfc2217://127.0.0.1:9");
  EXPECT_EQ(Check(config), 1);
  EXPECT_TRUE(
      ReportHasLine("tn.cfg:2: the port rfc2217://127.0.0.1:9 cannot be opened: "
                    "Connection refused; a run ends with exit code 6 (NO FOSSIL)"))
      << report;
}

TEST_F(ConfigCheckTest, WithoutPORTDEVICETheSerialPortOfPORTIsTried) {
  fp.ports.refuse = "No such file or directory";  // the fake: nothing real is opened
  std::string config(kGood);
  config.replace(config.find("PORTDEVICE none"), 15, "PORT 1");
  EXPECT_EQ(Check(config), 1);
  // The number goes into the device name unchanged: PORT 1 is /dev/ttyS1. The problem is then told
  // at the PORT line, as no PORTDEVICE line exists.
  EXPECT_EQ(fp.ports.opened, std::vector<std::string>{"/dev/ttyS1"});
  EXPECT_TRUE(
      ReportHasLine("tn.cfg:2: the port /dev/ttyS1 cannot be opened: No such file or "
                    "directory; a run ends with exit code 6 (NO FOSSIL)"))
      << report;
}

TEST_F(ConfigCheckTest, AStdioLineIsNotOpenedInAnyLetterCase) {
  for (std::string word : {"stdio", "STDIO", "Stdio"}) {
    std::string config(kGood);
    config.replace(config.find("PORTDEVICE none"), 15, "PORTDEVICE " + word);
    EXPECT_EQ(Check(config), 0) << report;
    EXPECT_TRUE(ReportHasLine(
        "  PORTDEVICE        line 2     \"" + word +
        "\": the line on standard input and output; not opened by the check. A remote caller "
        "needs a line that reports carrier there (a serial line with modem lines, as a getty "
        "hands it down): on a pipe, a socket or a pseudo-terminal a remote run ends with exit "
        "code 6"))
        << report;
    // The list is not cleared between passes, so testing it in each one names the first spelling
    // that led to an open.
    EXPECT_TRUE(fp.ports.opened.empty()) << word;
  }
}

// Which runs the board starts there only the drop file can tell: a remote
// caller's is a problem, a local one's (or none) leaves a note.
TEST_F(ConfigCheckTest, APortThatCannotReportCarrier) {
  // The fake port still opens, but as one that cannot report carrier. The fixture's drop file has
  // no baud rate and so counts as a local caller's, which is why the result is 0 at first.
  fp.port.SetModemLines(false);
  std::string config(kGood);
  config.replace(config.find("PORTDEVICE none"), 15, "PORTDEVICE /dev/pts/3");
  EXPECT_EQ(Check(config), 0) << report;
  EXPECT_TRUE(
      ReportHasLine("  PORTDEVICE        line 2     \"/dev/pts/3\": opened and closed again; it is "
                    "a line without modem lines and cannot report carrier, so no call-back can "
                    "be proven on it: only a local run (a drop file with baud rate 0) can use "
                    "it, a remote one ends with exit code 6"))
      << report;

  ExitInfoRecord remote;
  remote.SetWord(ExitInfoRecord::kBaudRate, 2400);
  // Without a password the result would be 1 for that reason alone, and would prove nothing about
  // the port.
  remote.SetString(ExitInfoRecord::kPassword, 15, "SECRET");
  fp.dir.Write("exitinfo.bbs", remote.Image());
  EXPECT_EQ(Check(config), 1);
  EXPECT_TRUE(ReportHasLine(
      "tn.cfg:2: the port /dev/pts/3 (a line without modem lines) cannot report carrier, so no "
      "call-back can be proven on it: with the drop file as it is now (a remote caller at 2400 "
      "bit/s) a run ends with exit code 6 before the caller is greeted"))
      << report;

  // The remote caller's drop file stays and only the modem lines come back. The 0 shows that the
  // problem needs both together: a remote caller and a line without carrier.
  fp.port.SetModemLines(true);
  EXPECT_EQ(Check(config), 0) << report;
}

TEST_F(ConfigCheckTest, AMissingFileEndsTheCheckAtOnce) {
  std::ostringstream out;
  EXPECT_EQ(CheckConfiguration(fp.platform(), "missing.cfg", out), 1);
  // The whole output is compared: this single line, with no table of settings and no closing
  // verdict.
  EXPECT_EQ(out.str(), "Could not open missing.cfg; a run ends at once with exit code 1.\n");
}

// The slips are a missing letter, two letters swapped and a letter too many. AFLAGS is also close
// to BFLAG, so the nearest must win. COMPORT contains PORT but is three letters longer, too far
// for a suggestion.
TEST(NearestKeywordTest, SuggestsOnlyForTypingSlips) {
  EXPECT_EQ(NearestKeyword("SYSOPNAM"), "SYSOPNAME");
  EXPECT_EQ(NearestKeyword("MODEMINT"), "MODEMINIT");
  EXPECT_EQ(NearestKeyword("LDSTRAT"), "LDSTART");
  EXPECT_EQ(NearestKeyword("AFLAGS"), "AFLAG");
  EXPECT_EQ(NearestKeyword("BAUD"), "");
  EXPECT_EQ(NearestKeyword("COMPORT"), "");
}

// The sample configuration of the documentation must pass the check with
// the files it names present. Its absolute /bbs/ paths are moved into the
// temporary directory.
TEST(SampleConfigurationTest, PassesTheCheck) {
  // Read as binary so that the line ends reach the check just as they are in the file.
  std::ifstream in(std::string(TORNELLE_SOURCE_DIR) + "/docs/tn.cfg.sample", std::ios::binary);
  ASSERT_TRUE(in) << "docs/tn.cfg.sample";
  std::stringstream sample;
  sample << in.rdbuf();
  FakePlatform fp;
  std::string config = sample.str();
  for (size_t at = 0; (at = config.find("/bbs/", at)) != std::string::npos;) {
    config.replace(at, 5, fp.dir.path() + "/bbs/");
    // The inserted text itself ends in /bbs/. Searching on from the old position would find it
    // again and the loop would never end, so the position moves past the directory and those five
    // characters.
    at += fp.dir.path().size() + 5;
  }
  fp.dir.Write("tn.cfg", config);
  // A missing drop file would be only a note, but one that is there must hold a password to pass.
  fp.dir.Write("EXITINFO.BBS", DropFileWith("SECRET"));
  for (const char* name : {"valid.txt", "invalid.txt", "ldcall.txt"}) {
    fp.dir.Write(std::string("bbs/tornelle/") + name, "Goodbye.\r\n");
  }
  std::ostringstream out;
  EXPECT_EQ(CheckConfiguration(fp.platform(), "tn.cfg", out), 0) << out.str();
}

// The example node passes as it is copied, before its drop file is made:
// the drop file's absence is a note.
TEST(ExampleNodeConfigurationTest, PassesTheCheckAsCopied) {
  FakePlatform fp;
  // No EXITINFO.BBS is among these, which is the state under test.
  for (const char* name : {"tn.cfg", "valid.txt", "invalid.txt", "ldcall.txt", "trial.scn"}) {
    std::ifstream in(std::string(TORNELLE_SOURCE_DIR) + "/examples/node/" + name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    std::stringstream contents;
    contents << in.rdbuf();
    fp.dir.Write(name, contents.str());
  }
  std::ostringstream out;
  EXPECT_EQ(CheckConfiguration(fp.platform(), "tn.cfg", out), 0) << out.str();
  // The 0 alone would also come from a node whose drop file was found, so the note is looked for
  // as well.
  EXPECT_NE(out.str().find("the drop file \"EXITINFO.BBS\" is not there now"), std::string::npos)
      << out.str();
}

}  // namespace
}  // namespace tornelle
