/*
 * Checks the configuration reader by giving it small keyword files and comparing the resulting
 * DoorConfig, exit code, display text and log. Whole files go through ReadConfig, and ReadInto
 * then throws the returned ending so that the run carries it out. Single settings go straight to
 * ApplyConfigLine, which expects an upper-cased keyword and builds on what earlier calls left in
 * the same run. Flag lines also need a drop file, so their tests write one first. ReadSettings and
 * ExpandBars need neither a run nor a platform and are called on plain strings.
 */
#include "config/config_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "platform/testing/fake_platform.h"
#include "platform/testing/faulty_file_system.h"
#include "run/ending.h"
#include "testing/ending_of.h"

namespace tornelle {
namespace {

using ::testing::EndsWith;
using ::testing::StartsWith;

// Reads the configuration file `name` as the driver's step 4 does: the
// settings go to `run`, which carries out the ending of a reading that
// stops short. The exit code, or -1 when the file was read whole.
int ReadInto(Run& run, const std::string& name) {
  // ReadConfig returns its ending as a value instead of letting it escape, and loads flag lines
  // into the run's own record.
  ConfigReading read = ReadConfig(run.Platform.files, name, run.ExitInfo);
  // This comes before the check of the ending, because an abort is logged where the LOGPATH read
  // so far says. It replaces the whole configuration, so nothing set by an earlier Apply or
  // ReadFile survives.
  run.Config = std::move(read.config);
  if (!read.ending) {
    return -1;
  }
  // The ending is thrown again inside EndingOf, so it takes the same path as one raised in the
  // middle of a run.
  return EndingOf(run, [&] { throw *read.ending; });
}

class ConfigReaderTest : public testing::Test {
 protected:
  // Reads `contents` as tn.cfg; the exit code, or -1 when the reader returned.
  int ReadFile(std::string_view contents) {
    fp.dir.Write("tn.cfg", contents);
    return ReadNamed("tn.cfg");
  }
  int ReadNamed(const std::string& name) { return ReadInto(run, name); }
  // Applies one line as the reader would; the exit code, or -1.
  int Apply(std::string_view keyword, const std::string& value) {
    // A flag line throws RunEnded when its drop file cannot be read; EndingOf turns that into an
    // exit code. The keyword skips SplitConfigLine here, so callers must pass it in upper case.
    return EndingOf(run, [&] {
      ApplyConfigLine(fp.platform().files, run.Config, run.ExitInfo, keyword, value);
    });
  }
  // A drop file whose flag sets A to D hold `flags`.
  void WriteDropFile(const std::string& name, std::array<uint8_t, 4> flags) {
    // Everything but the flags stays zero. The four sets are consecutive bytes from kFlags, set 0
    // being A and set 3 being D.
    std::string record(ExitInfoRecord::kSize, '\0');
    for (int set = 0; set < 4; ++set) {
      record[ExitInfoRecord::kFlags + set] = flags[set];
    }
    fp.dir.Write(name, record);
  }
  const DoorConfig& config() const { return run.Config; }

  // Must stay declared before `run`, whose initializer takes the platform from it.
  FakePlatform fp;
  // The qualified name is needed: inside a class derived from testing::Test, plain Run finds the
  // member function of that name in googletest.
  tornelle::Run run{fp.platform()};
};

TEST_F(ConfigReaderTest, ReadsKeywordLinesAsWritten) {
  // Only the first blank separates, so the second one after LOGPATH belongs to the value, as does
  // the blank ending SYSNAME1. A "%" is a comment mark only as the first character of a line. "
  // PORT 5" has its blank in front, which leaves an empty keyword, and the line is dropped.
  ASSERT_EQ(ReadFile("sysopname John Smith\r\n"
                     "% PORT 7 is a comment\r\n"
                     "LOGPATH  tn.log\r\n"
                     " PORT 5\r\n"
                     "Port 1.5\r\n"
                     "USERTIMEOUT 90.5\r\n"
                     "modeminit atz|ats0=0|\r\n"
                     "SYSNAME1 The 100% Board \r\n"
                     "\r\n"
                     "NOSUCHKEY value\r\n"
                     "SYSNAME2 last line without a line end"),
            -1);
  EXPECT_EQ(config().SYSOPNAME, "John Smith");
  EXPECT_EQ(config().LOGPATH, " tn.log");
  // 1.5 lies halfway between 1 and 2 and goes to the even one.
  EXPECT_EQ(config().PORT, 2);
  EXPECT_FLOAT_EQ(config().USERTIMEOUT, 90.5f);
  EXPECT_EQ(config().MODEMINIT, "ATZ\rATS0=0\r");
  EXPECT_EQ(config().SYSNAME1, "The 100% Board ");
  EXPECT_EQ(config().SYSNAME2, "last line without a line end");
  EXPECT_EQ(config().ConfigFileName, "tn.cfg");
  EXPECT_EQ(fp.display.stream, "");
}

TEST_F(ConfigReaderTest, LinesMayEndInLfAloneAndTheLastInCrAlone) {
  // The last line has no LF, so it runs to the end of the contents; its CR is still removed,
  // giving "Two" and not "Two\r".
  ASSERT_EQ(ReadFile("SYSOPNAME Ann\nSYSNAME1 One\r\nSYSNAME2 Two\r"), -1);
  EXPECT_EQ(config().SYSOPNAME, "Ann");
  EXPECT_EQ(config().SYSNAME1, "One");
  EXPECT_EQ(config().SYSNAME2, "Two");
}

TEST_F(ConfigReaderTest, ALineWithoutABlankIsAKeywordWithAnEmptyValue) {
  ASSERT_EQ(ReadFile("SYSOPNAME Ann\r\nUSERDIR\r\nSYSNAME1\tTabbed\r\nDISPLAY\r\n"), -1);
  // The given switch records that the keyword appeared, even with nothing behind it.
  EXPECT_TRUE(config().UserDirGiven);
  EXPECT_EQ(config().USERDIR, "");
  // With no blank in it the whole line, tab included, becomes the keyword, which matches no row.
  EXPECT_EQ(config().SYSNAME1, "") << "a tab does not separate keyword and value";
  EXPECT_EQ(config().DISPLAY, "");
  // A later line overwrites an earlier one, so the empty second value wipes out "Ann" before
  // ReadConfig checks the name at the end.
  EXPECT_EQ(ReadFile("SYSOPNAME Ann\r\nSYSOPNAME\r\n"), kExitNoSysopName);
}

TEST_F(ConfigReaderTest, AnOverlongLineIsIgnored) {
  // The blank stands at position 40001, beyond the 32767 an int16_t can hold. Only this line is
  // lost; reading goes on with the next.
  ASSERT_EQ(ReadFile(std::string(40000, 'A') + " value\r\nSYSOPNAME Ann\r\n"), -1);
  EXPECT_EQ(config().SYSOPNAME, "Ann");
}

TEST_F(ConfigReaderTest, UpperTextFieldsAreUpperCased) {
  struct Case {
    std::string keyword;
    const std::string DoorConfig::*field;
  } cases[] = {
      {"DIALPREFIX", &DoorConfig::DIALPREFIX},   {"LONGDISTANCE", &DoorConfig::LONGDISTANCE},
      {"MODEMSUFFIX", &DoorConfig::MODEMSUFFIX}, {"OFFHOOK", &DoorConfig::OFFHOOK},
      {"ONHOOK", &DoorConfig::ONHOOK},           {"HITANYKEY", &DoorConfig::HITANYKEY},
      {"SLOWMODEM", &DoorConfig::SLOWMODEM},     {"DISPLAY", &DoorConfig::DISPLAY},
      {"MODEMRESET", &DoorConfig::MODEMRESET},
  };
  for (const auto& c : cases) {
    Apply(c.keyword, "atdt|x");
    // Of these keywords only the modem command also has its bars turned into carriage returns; the
    // others are upper-cased and keep "|" as text.
    std::string expected = c.keyword == "MODEMRESET" ? "ATDT\rX" : "ATDT|X";
    EXPECT_EQ(config().*(c.field), expected) << c.keyword;
  }
}

TEST_F(ConfigReaderTest, TextFieldsKeepTheirCase) {
  struct Case {
    std::string keyword;
    const std::string DoorConfig::*field;
  } cases[] = {
      {"SYSNAME1", &DoorConfig::SYSNAME1},         {"SYSNAME2", &DoorConfig::SYSNAME2},
      {"LOGPATH", &DoorConfig::LOGPATH},           {"USERDIR", &DoorConfig::USERDIR},
      {"BADNUMBER", &DoorConfig::BADNUMBER},       {"VALIDGOODBYE", &DoorConfig::VALIDGOODBYE},
      {"EXITINFOPATH", &DoorConfig::EXITINFOPATH}, {"INVALIDGOODBYE", &DoorConfig::INVALIDGOODBYE},
      {"LDGOODBYE", &DoorConfig::LDGOODBYE},       {"YOURCITYST", &DoorConfig::YOURCITYST},
  };
  for (const auto& c : cases) {
    // The value holds lower case, a blank and a bar, so any conversion applied to a plain text
    // field by mistake would show.
    Apply(c.keyword, "/bbs/Node 1|x");
    EXPECT_EQ(config().*(c.field), "/bbs/Node 1|x") << c.keyword;
  }
  Apply("PORTDEVICE", "rfc2217://127.0.0.1:7000");
  EXPECT_EQ(config().PORTDEVICE, "rfc2217://127.0.0.1:7000");
}

TEST_F(ConfigReaderTest, IntegerFieldsAndTheirGivenSwitches) {
  struct Case {
    std::string keyword;
    int16_t DoorConfig::*field;
    bool DoorConfig::*given;
  } cases[] = {
      {"PORT", &DoorConfig::PORT, nullptr},
      {"MAXATTEMPTS", &DoorConfig::MAXATTEMPTS, nullptr},
      {"WAITTIME", &DoorConfig::WAITTIME, nullptr},
      {"FOREGROUND", &DoorConfig::FOREGROUND, nullptr},
      {"BACKGROUND", &DoorConfig::BACKGROUND, nullptr},
      {"WINDOWFOREGROUND", &DoorConfig::WINDOWFOREGROUND, nullptr},
      {"WINDOWBACKGROUND", &DoorConfig::WINDOWBACKGROUND, nullptr},
      {"WINDOWFRAME", &DoorConfig::WINDOWFRAME, nullptr},
      {"SECLEVEL", &DoorConfig::SECLEVEL, &DoorConfig::SecLevelGiven},
      {"TIMELIMIT", &DoorConfig::TIMELIMIT, &DoorConfig::TimeLimitGiven},
      {"LDSTART", &DoorConfig::LDSTART, &DoorConfig::LdStartGiven},
      {"LDSTOP", &DoorConfig::LDSTOP, nullptr},
  };
  for (const auto& c : cases) {
    // The configuration is shared by all rounds of the loop, so this makes sure that the keyword's
    // own line, and not an earlier one, sets the switch.
    if (c.given) {
      EXPECT_FALSE(config().*(c.given)) << c.keyword;
    }
    // The leading blank is skipped, and the half goes to the even neighbour: 41.5 gives 42.
    Apply(c.keyword, " 41.5");
    EXPECT_EQ(config().*(c.field), 42) << c.keyword;
    if (c.given) {
      EXPECT_TRUE(config().*(c.given)) << c.keyword;
    }
  }
  Apply("MODEMTIMEOUT", "45.25");
  EXPECT_FLOAT_EQ(config().MODEMTIMEOUT, 45.25f);
  Apply("BADNUMBER", "bad.lst");
  EXPECT_TRUE(config().BadNumberGiven);
  // Text without a number reads as 0 and replaces the 42 from the loop. ApplyKeyword can only set
  // a given switch to true, whatever the value.
  Apply("SECLEVEL", "x");
  EXPECT_EQ(config().SECLEVEL, 0);
  EXPECT_TRUE(config().SecLevelGiven) << "a given switch is never switched off";
}

TEST_F(ConfigReaderTest, QuickPhoneKeepsTheFirstTwo) {
  Apply("QUICKPHONE", "homephone");
  Apply("QUICKPHONE", "DataPhone");
  // Dropped because the list already holds its two entries, not because it repeats the first:
  // values are never compared with those in the list.
  Apply("QUICKPHONE", "HOMEPHONE");
  EXPECT_EQ(config().QuickPhones, (std::vector<std::string>{"HOMEPHONE", "DATAPHONE"}));
}

TEST_F(ConfigReaderTest, AreaCodesAccumulateUpToFive) {
  // The sixth code, 203, finds the list full and is ignored without a message; the first five keep
  // their order.
  for (std::string code : {"212", "718", "516", "914", "201", "203"}) {
    Apply("AREACODE", code);
  }
  EXPECT_EQ(config().AreaCodes, (std::vector<std::string>{"212", "718", "516", "914", "201"}));
}

TEST_F(ConfigReaderTest, YourCodeLdActsOnlyOnNostrip) {
  Apply("YOURCODELD", "212");
  EXPECT_TRUE(config().StripAreaCode);
  // The value is upper-cased before it is compared with the switch text, so any mix of case works.
  // No switch turns stripping on again, which is why STRIP below changes nothing.
  Apply("YOURCODELD", "nOsTrIp");
  EXPECT_FALSE(config().StripAreaCode);
  Apply("YOURCODELD", "STRIP");
  EXPECT_FALSE(config().StripAreaCode);
}

TEST_F(ConfigReaderTest, EditPhoneSwitchesOnlyOn) {
  Apply("EDITPHONE", "1");
  EXPECT_TRUE(config().EditAllowed);
  EXPECT_FALSE(config().EditPermanent);
  Apply("EDITPHONE", "2");
  // "0" matches no switch, so both flags stay on while the stored text changes. The field is text,
  // not a number, which is also why " 1" further down keeps its blank.
  Apply("EDITPHONE", "0");
  EXPECT_TRUE(config().EditAllowed);
  EXPECT_TRUE(config().EditPermanent);
  EXPECT_EQ(config().EDITPHONE, "0");
  Apply("EDITPHONE", " 1");
  EXPECT_EQ(config().EDITPHONE, " 1");
}

TEST_F(ConfigReaderTest, FlagLinesWorkOnTheCurrentDropFile) {
  // The D sets differ on purpose. "N" keeps a bit and the last "X" sets bit 7, so the zero of the
  // second file gives 128, whereas the 165 of the first already has that bit and would stay 165.
  WriteDropFile("exitinfo.bbs", {255, 2, 0, 165});
  WriteDropFile("node2/EXITINFO.BBS", {0, 0, 0, 0});
  ASSERT_EQ(ReadFile("SYSOPNAME Ann\r\n"
                     "AFLAG NNNNNNNN\r\n"  // before EXITINFOPATH: exitinfo.bbs here
                     "BFLAG NNNNNNNN\r\n"
                     "EXITINFOPATH node2/EXITINFO.BBS\r\n"
                     "DFLAG nnnnnnnx\r\n"),
            -1);
  // Worked out when the AFLAG line was read; the later EXITINFOPATH does not change it.
  EXPECT_EQ(config().NewFlags[0], 255);
  EXPECT_EQ(config().NewFlags[1], 2);
  EXPECT_EQ(config().NewFlags[3], 128) << "from the second drop file, lower case";
  EXPECT_TRUE(config().FlagsGiven);
  EXPECT_EQ(config().FlagGiven, (std::array<bool, 4>{true, true, false, true}));
}

TEST_F(ConfigReaderTest, EachFlagLineLoadsTheDropFileAnew) {
  WriteDropFile("exitinfo.bbs", {1, 0, 0, 0});
  Apply("AFLAG", "NNNNNNNN");
  EXPECT_EQ(config().NewFlags[0], 1);
  WriteDropFile("exitinfo.bbs", {7, 0, 0, 0});
  Apply("AFLAG", "-NNNNNNN");
  // The "-" in first place clears bit 0, so 7 becomes 6. A record left over from the first line
  // would have given 0.
  EXPECT_EQ(config().NewFlags[0], 6);
  // The result goes to NewFlags only; the record keeps what the drop file holds.
  EXPECT_EQ(run.ExitInfo.Flags(0), 7);
}

// Such a line still asks for the upgrade, and keeps the set as it is.
TEST_F(ConfigReaderTest, APatternWithoutANumberCountsAndKeepsTheRecordsFlags) {
  WriteDropFile("exitinfo.bbs", {0x5A, 0x33, 0xC3, 0});
  // Eight characters long, but the blank in fifth place makes the pattern yield no number, so
  // value_or falls back on the record's 0x5A.
  Apply("AFLAG", "XXXX XXX");
  EXPECT_TRUE(config().FlagsGiven);
  EXPECT_EQ(config().FlagGiven, (std::array<bool, 4>{true, false, false, false}));
  EXPECT_EQ(config().NewFlags[0], 0x5A);
  // A full pattern of "X" and "-" fixes each bit, so the result is 1 whatever the record holds.
  Apply("BFLAG", "X-------");
  EXPECT_EQ(config().NewFlags[1], 1);
  Apply("BFLAG", "X------- ");  // a trailing blank
  EXPECT_EQ(config().NewFlags[1], 0x33) << "the record's flags, not the earlier line's";
  for (std::string pattern : {"", "ABCDEFGH", "XX-- NN0"}) {
    Apply("CFLAG", pattern);
    EXPECT_EQ(config().NewFlags[2], 0xC3) << "[" << pattern << "]";
  }
  EXPECT_EQ(config().FlagGiven, (std::array<bool, 4>{true, true, true, false}));
  EXPECT_EQ(config().NewFlags[3], 0);
}

TEST_F(ConfigReaderTest, AFlagLineWithoutADropFileEndsTheRun) {
  // LOGPATH stands before the flag line, so the abort can be logged. Reading stops at AFLAG and
  // SYSOPNAME is never reached, yet the exit code is that of the missing file, because the check
  // for a name comes only after the last line.
  fp.dir.Write("tn.cfg", "LOGPATH tn.log\r\nAFLAG X-------\r\nSYSOPNAME Ann\r\n");
  EXPECT_EQ(ReadNamed("tn.cfg"), kExitFileMissing);
  EXPECT_NE(fp.display.stream.find("\r\nCould not open exitinfo.bbs - aborting run.\r\n"),
            std::string::npos);
  const std::string log = fp.dir.Read("tn.log");
  EXPECT_NE(log.find("! 12-20 14:03 *TN* - ABORTED       - \r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("  12-20 14:03 *TN* - ERR : exitinfo.bbs\r\n"), std::string::npos) << log;
}

TEST_F(ConfigReaderTest, AMissingFileEndsTheRunWithCode1AndNoLog) {
  // No line was read, so no LOGPATH is known and the message appears on the display alone.
  EXPECT_EQ(ReadNamed("door.cfg"), kExitFileMissing);
  EXPECT_THAT(fp.display.stream, StartsWith("\r\nCould not open door.cfg - aborting run.\r\n"));
  EXPECT_TRUE(std::filesystem::is_empty(fp.dir.path())) << "nothing written";
  EXPECT_TRUE(fp.ports.opened.empty());
}

TEST_F(ConfigReaderTest, TheOperatorLearnsWhyTheFileCouldNotBeRead) {
  struct Case {
    const char* what;
    std::function<void(FakePlatform&, FaultyFileSystem&)> prepare;
    std::string reason;
  } cases[] = {
      {"missing", [](FakePlatform&, FaultyFileSystem&) {}, "door.cfg: No such file or directory"},
      {"a directory",
       [](FakePlatform& f, FaultyFileSystem&) { mkdir(f.dir.Path("door.cfg").c_str(), 0755); },
       "door.cfg: it is a directory, not a regular file"},
      {"unreadable",
       [](FakePlatform& f, FaultyFileSystem& files) {
         f.dir.Write("door.cfg", "SYSOPNAME Ann\r\n");
         // The file exists and is valid; the refusal comes from the wrapping file system, so the
         // case does not depend on the rights of the account running the tests.
         files.Fail(FileOp::kOpenForReading, "door.cfg", FailWith(EACCES));
       },
       "door.cfg: Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own directory and display, so neither files nor messages carry over to
    // the next.
    FakePlatform other;
    FaultyFileSystem files(other.files);
    // Put together by hand so that the run reaches its files through the faulty wrapper and takes
    // everything else from the fake platform.
    Platform platform{other.clock, files, other.ports, other.keyboard, other.display, other.system};
    tornelle::Run fresh(platform);
    c.prepare(other, files);
    EXPECT_EQ(ReadInto(fresh, "door.cfg"), kExitFileMissing);
    // The specified line, and the file system's reason on the next.
    EXPECT_THAT(other.display.stream,
                StartsWith("\r\nCould not open door.cfg - aborting run.\r\n"));
    // A long reason is broken between words.
    std::string reason = other.display.stream.substr(other.display.stream.find(".\r\n") + 3);
    // Joins the wrapped lines again: a line end between words becomes one space, and the one
    // closing the text is removed. "it is a\r\ndirectory\r\n" becomes "it is a directory".
    for (size_t at = 0; (at = reason.find("\r\n", at)) != std::string::npos;) {
      reason.replace(at, 2, at + 2 == reason.size() ? "" : " ");
    }
    EXPECT_THAT(reason, EndsWith(c.reason));
  }
}

TEST_F(ConfigReaderTest, NoSysopNameEndsTheRunWithCode3) {
  // Four ways to have no name: no lines at all, comments only, the keyword without a value, and
  // another keyword only.
  for (std::string contents : {"", "% only\r\n% comments\r\n", "SYSOPNAME\r\n", "SYSNAME1 x"}) {
    FakePlatform other;
    other.dir.Write("tn.cfg", contents);
    ExitInfoRecord record;
    // Called directly, not through ReadInto, so the ending itself can be examined without being
    // carried out.
    const ConfigReading read = ReadConfig(other.platform().files, "tn.cfg", record);
    ASSERT_TRUE(read.ending.has_value()) << "[" << contents << "] was taken";
    EXPECT_EQ(read.ending->ending(), Ending::kNoSysopName) << "[" << contents << "]";
    EXPECT_EQ(read.ending->subject(), "tn.cfg");
  }
}

TEST_F(ConfigReaderTest, NoSysopNameWritesTheAbortLinesToALogReadBefore) {
  ASSERT_EQ(ReadFile("LOGPATH tn.log\r\nSYSNAME1 Board\r\n"), kExitNoSysopName);
  const std::string frame = "     " + std::string(48, '%');
  // The whole log is compared, so anything written before the frame or after the error line would
  // fail the test.
  EXPECT_EQ(fp.dir.Read("tn.log"),
            "\r\n" + frame + "\r\n     \r\n" + frame + "\r\n\r\n" +
                "! 12-20 14:03 *TN* - ABORTED       - \r\n"
                "  12-20 14:03 *TN* - ERR : SysopName missing in tn.cfg\r\n");
  EXPECT_NE(fp.display.stream.find("Tornelle is aborting... Please notify the Sysop."),
            std::string::npos);
}

// The settings alone, as a run reads them, for a program that has no
// caller: the flag lines, which would read the drop file, are left out.
TEST(ReadSettingsTest, EveryLineButTheFlagLines) {
  // No file system, record or SYSOPNAME is needed here: ReadSettings passes no drop file, skips
  // the AFLAG line and does not check for a name. Keywords still match in any case, and both line
  // ends are accepted.
  const DoorConfig config = ReadSettings(
      "% a node\r\n"
      "areacode 217\r\n"
      "AREACODE 309\r\n"
      "USERDIR /bbs/tnusers.dat\n"
      "AFLAG XXXXXXXX\r\n"
      "SECLEVEL 50\r\n"
      "MODEMINIT atz|\r\n");
  EXPECT_EQ(config.AreaCodes, (std::vector<std::string>{"217", "309"}));
  EXPECT_TRUE(config.UserDirGiven);
  EXPECT_EQ(config.USERDIR, "/bbs/tnusers.dat");
  EXPECT_TRUE(config.SecLevelGiven);
  EXPECT_EQ(config.SECLEVEL, 50);
  EXPECT_EQ(config.MODEMINIT, "ATZ\r");
  EXPECT_FALSE(config.FlagsGiven);
}

TEST(ExpandBarsTest, BarsBecomeCarriageReturns) {
  // Bars at both ends and two in a row: each is replaced one for one, so the length stays the
  // same.
  std::string text = "|ATZ||X|";
  ExpandBars(text);
  EXPECT_EQ(text, "\rATZ\r\rX\r");
  std::string empty;
  ExpandBars(empty);
  EXPECT_EQ(empty, "");
}

}  // namespace
}  // namespace tornelle
