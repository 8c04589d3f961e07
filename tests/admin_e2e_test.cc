// tornelle-admin from outside: the real program on real files in a scratch
// directory, its exit code, what it prints and what it leaves in the files.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "phone/duplicate_record.h"
#include "platform/testing/fake_platform.h"
#include "run/exit_info.h"

#ifndef TORNELLE_ADMIN_BINARY
#error "the end-to-end tests need the tornelle-admin program"
#endif

namespace tornelle {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The result of one run. `code` is the exit code, or -1 when the run gave none: the pipes could
// not be made, or a signal ended the program.
struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

// GoogleTest builds a new fixture for each test, so each has its own `dir` and no files carry over
// from one test to the next. A test writes its input with `dir.Write`, calls `Admin`, then checks
// the outcome and the files. Within a test the files stay between calls, so the order of the
// `Admin` calls matters.
class AdminTest : public ::testing::Test {
 protected:
  /// Runs tornelle-admin with `args` in the scratch directory, its files
  /// no larger than `file_size_limit` bytes.
  Outcome Admin(const std::vector<std::string>& args, rlim_t file_size_limit = RLIM_INFINITY) {
    // The strings in `argv` own the bytes that `pointers` points into, so `argv` must be complete
    // before the first pointer is taken; a later insertion could move them.
    std::vector<std::string> argv{TORNELLE_ADMIN_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv) {
      pointers.push_back(arg.data());
    }
    // execv finds the end of the argument list by this null pointer.
    pointers.push_back(nullptr);
    // Pipes, not files: the file-size limit is the program's alone. What
    // it says fits in a pipe's buffer.
    int out[2], err[2];
    // Close-on-exec drops the pipe's own descriptors when the program starts. The copies dup2
    // makes on 1 and 2 do not carry the flag, so they are what the program writes to.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
      // The ASSERT macros return without a value and cannot be used in a function that returns an
      // `Outcome`, so the failure is recorded here and the default outcome, code -1, goes back.
      ADD_FAILURE() << "no pipe";
      return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
      // Soft and hard limit are set alike, so an unprivileged program cannot raise its limit
      // again. A limit outlives execv, and since it is set in the child, the test's own writes
      // stay unlimited.
      const rlimit limit{file_size_limit, file_size_limit};
      // The change of directory lets tests name files by their bare names. It also comes before
      // execv, so a relative TORNELLE_ADMIN_BINARY would be looked up from the scratch directory;
      // the path has to be absolute.
      if (chdir(dir.path().c_str()) != 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0 ||
          (file_size_limit != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &limit) != 0)) {
        // _exit and not exit: the child is a copy of the test process and must not flush its
        // buffered output a second time or run its exit handlers. The tests expect 0, 1 or 2 from
        // the program, so 127 shows up as a failed start.
        _exit(127);
      }
      execv(pointers[0], pointers.data());
      _exit(127);
    }
    // The parent's write ends have to go before `Drain` reads, or the reads would never meet the
    // end of the pipe and would block.
    close(out[1]);
    close(err[1]);
    int status = 0;
    // The program is waited for before its output is read. Output larger than a pipe's buffer
    // would block the program in its write and this call with it, so a test that prints much more
    // needs reading first.
    waitpid(pid, &status, 0);
    Outcome outcome;
    // WEXITSTATUS means something only after a normal exit; death by a signal becomes -1, which no
    // test here expects.
    outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = Drain(out[0]);
    outcome.err = Drain(err[0]);
    return outcome;
  }

  // Reads `fd` to its end and closes it, so the caller must not use the descriptor afterwards.
  static std::string Drain(int fd) {
    std::string text;
    char buffer[4096];
    // `n` is signed so that both 0, the end of the pipe, and -1, an error, end the loop; whatever
    // was read before an error is still returned.
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return text;
  }

  /// Every file of the directory and its bytes.
  std::map<std::string, std::string> Files() const {
    // The map is sorted by name, so two snapshots compare equal whatever order the directory is
    // listed in. A file added, removed or changed by one byte makes them differ, which also
    // exposes a leftover temporary copy.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      // A directory cannot be read as bytes, so anything that is no regular file gets a fixed text
      // and is compared by its name alone.
      files[entry.path().filename().string()] =
          entry.is_regular_file() ? dir.Read(entry.path().filename().string()) : "(other)";
    }
    return files;
  }

  /// A record of `name` for `number` as the door writes it.
  static std::string Record(const std::string& number, const std::string& name, int16_t user = 7) {
    // The date is fixed at 21 December 2026, which the listings print as 12-21-26, so expected
    // output does not depend on the day the tests run. The same arguments give the same 60 bytes,
    // and tests compare whole files with fresh calls.
    ExitInfoRecord drop;
    drop.SetString(ExitInfoRecord::kUserName, 35, name);
    drop.SetWord(ExitInfoRecord::kUserRecordNumber, static_cast<uint16_t>(user));
    return MakeDuplicateRecord(number, drop, {2026, 12, 21, 10, 0, 0});
  }

  // The working directory of each `Admin` run, and where the tests put and check their files.
  TempDir dir;
};

// What a drop file made here holds, as the door reads it back.
TEST_F(AdminTest, ADropFileIsMadeWithEveryFieldAndShownAsTheDoorReadsIt) {
  // The name goes in as UTF-8, where the u with two dots is the bytes C3 BC. The file has to hold
  // it as the single byte 81, and `show` has to turn it back into UTF-8.
  const Outcome made = Admin({"dropfile",
                              "new",
                              "EXITINFO.BBS",
                              "--name",
                              "J\xC3\xBCrgen Smith",
                              "--location",
                              "Columbus",
                              "--password",
                              "ROSEBUD",
                              "--data-phone",
                              "614-555-0101",
                              "--home-phone",
                              "(614) 5550",
                              "--baud",
                              "0",
                              "--security",
                              "15",
                              "--time-limit",
                              "45",
                              "--flags",
                              "10000001,00000000,01000000,11111111",
                              "--user-record",
                              "321"});
  ASSERT_EQ(made.code, 0) << made.err;
  ExitInfoRecord record;
  const std::string image = dir.Read("EXITINFO.BBS");
  // Checked before loading: the file is exactly one record with nothing before or after it.
  ASSERT_EQ(image.size(), ExitInfoRecord::kSize);
  record.Load(image);
  EXPECT_EQ(record.BaudRate(), 0);
  EXPECT_EQ(record.UserName(), "J\x81rgen Smith");  // code page 437
  EXPECT_EQ(record.Location(), "Columbus");
  EXPECT_EQ(record.Password(), "ROSEBUD");
  EXPECT_EQ(record.DataPhone(), "614-555-0101");
  EXPECT_EQ(record.HomePhone(), "(614) 5550");
  EXPECT_EQ(record.SecurityLevel(), 15);
  EXPECT_EQ(record.TimeLimit(), 45);
  // The first flag written is the lowest bit. "10000001" reads the same from both ends and gives
  // 0x81 either way; it is "01000000", giving 0x02 and not 0x40, that settles the direction.
  EXPECT_EQ(record.Flags(0), 0x81);
  EXPECT_EQ(record.Flags(1), 0x00);
  EXPECT_EQ(record.Flags(2), 0x02);
  EXPECT_EQ(record.Flags(3), 0xFF);
  EXPECT_EQ(record.UserRecordNumber(), 321);

  const Outcome shown = Admin({"dropfile", "show", "exitinfo.bbs"});  // found in any case
  EXPECT_EQ(shown.code, 0) << shown.err;
  EXPECT_EQ(shown.out,
            "EXITINFO.BBS, record 1 as the door reads it:\n"
            "  baud rate       0 (local mode: the caller is at the board's console)\n"
            "  name            \"J\xC3\xBCrgen Smith\"\n"
            "  location        \"Columbus\"\n"
            "  password        \"ROSEBUD\"\n"
            "  data phone      \"614-555-0101\"\n"
            "  home phone      \"(614) 5550\"\n"
            "  flags           10000001,00000000,01000000,11111111 (sets A,B,C,D, flag 1 first)\n"
            "  security level  15\n"
            "  time limit      45\n"
            "  user record     321\n");
  // `new` reports the fields it wrote in the same lines as `show`. The headings may differ, so the
  // comparison starts behind the first line break of `shown.out`.
  EXPECT_THAT(made.out, HasSubstr(shown.out.substr(shown.out.find('\n') + 1)));
}

// A password of blanks counts as none. That is a warning on the error output and no refusal: the
// exit code is 0 and the file is complete.
TEST_F(AdminTest, ADropFileWithoutAPasswordIsMadeWithAWarning) {
  const Outcome made = Admin({"dropfile", "new", "EXITINFO.BBS", "--password", "  "});
  EXPECT_EQ(made.code, 0) << made.err;
  EXPECT_EQ(made.err,
            "tornelle-admin: EXITINFO.BBS holds no password: the door validates nobody with it "
            "and ends with exit code 1\n");
  EXPECT_EQ(dir.Read("EXITINFO.BBS").size(), ExitInfoRecord::kSize);
}

TEST_F(AdminTest, ForceReplacesADropFileWholeKeepingItsMode) {
  // The old file is 600 bytes, longer than the 476 of a record, so overwriting it in place without
  // cutting it would leave 124 old bytes and fail the size check.
  dir.Write("EXITINFO.BBS", std::string(600, 'x'));
  ASSERT_EQ(chmod(dir.Path("EXITINFO.BBS").c_str(), 0640), 0);
  const Outcome forced = Admin({"dropfile", "new", "--force", "EXITINFO.BBS", "--baud", "9600"});
  ASSERT_EQ(forced.code, 0) << forced.err;
  EXPECT_EQ(dir.Read("EXITINFO.BBS").size(), ExitInfoRecord::kSize);
  struct stat st;
  ASSERT_EQ(stat(dir.Path("EXITINFO.BBS").c_str(), &st), 0);
  // The mask drops the file-type bits of `st_mode` and keeps the permissions with the set-id and
  // sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A duplicate-number file of a board in 217, written by the door (ten
// digits) and by earlier versions (the number as the caller wrote it), and
// one record torn off at the end. The node's tn.cfg gives the area code.
TEST_F(AdminTest, RecordsAreListedFoundAndRemovedAsTheNodesDoorComparesNumbers) {
  // With two area codes, a seven-digit number is completed with the first: 555-1234 means
  // 2175551234 here, and 555-4321 does not reach the record of 3095554321.
  dir.Write("tn.cfg", "SYSOPNAME Jane\r\nAREACODE 217\r\nAREACODE 309\r\n");
  // Twenty bytes hold the whole 12-byte number field and 8 bytes more, so a torn record can still
  // be listed and found by its number.
  const std::string torn = Record("9998887777", "Torn").substr(0, 20);
  // The second record is built from a normal one by putting a dashed number, padded to 12 bytes,
  // in place of its first 12. The file is 3 * 60 + 20 = 200 bytes, which puts the torn part at
  // byte 180.
  dir.Write("users.dup", Record("2175551234", "Ann Early") + std::string("555-9876    ") +
                             Record("x", "Bob Short").substr(12) + Record("3095554321", "Cy") +
                             torn);
  ASSERT_EQ(chmod(dir.Path("users.dup").c_str(), 0640), 0);

  const Outcome list = Admin({"numbers", "list", "users.dup"});
  EXPECT_EQ(list.code, 0) << list.err;
  EXPECT_EQ(list.out,
            "users.dup: 4 records\n"
            "record  number        date      user  name\n"
            "     1  2175551234    12-21-26     7  Ann Early\n"
            "     2  555-9876      12-21-26     7  Bob Short\n"
            "     3  3095554321    12-21-26     7  Cy\n"
            "     4  (a torn record: 20 of 60 bytes, number \"9998887777  \")\n");
  EXPECT_THAT(list.err, HasSubstr("users.dup ends in a torn record of 20 bytes (from byte 180)"));

  // Every form of a line finds its record, whichever form the record has.
  struct Found {
    const char* number;
    size_t record;  // 0: none
  } finds[] = {
      {"217-555-1234", 1}, {"(217) 555-1234", 1}, {"555-1234", 1},     {"1 217 555 1234", 1},
      {"217-555-9876", 2}, {"555 9876", 2},       {"309-555-4321", 3}, {"555-4321", 0},
      {"999-888-7777", 4}, {"309-555-1234", 0},
  };
  for (const Found& f : finds) {
    const Outcome found = Admin({"numbers", "find", "users.dup", f.number});
    // `find` exits with 0 when a record matches and 1 when none does.
    EXPECT_EQ(found.code, f.record == 0 ? 1 : 0) << f.number << "\n" << found.err;
    if (f.record != 0) {
      // The line break and the padding tie the match to the record column, so a digit inside a
      // phone number or a date cannot pass for the record's number.
      EXPECT_THAT(found.out, HasSubstr("\n     " + std::to_string(f.record) + "  ")) << f.number;
    }
  }
  EXPECT_EQ(Admin({"numbers", "find", "users.dup", "555-1234"}).out,
            "555-1234 (2175551234 on this node) is in users.dup:\n"
            "record  number        date      user  name\n"
            "     1  2175551234    12-21-26     7  Ann Early\n");
  // Without the node's settings a seven-digit number is no number of 217.
  dir.Write("other.cfg", "SYSOPNAME Jane\r\nAREACODE 309\r\n");
  EXPECT_EQ(Admin({"numbers", "find", "--config", "other.cfg", "users.dup", "555-1234"}).code, 1);

  // The number is given with its area code while the record holds just seven digits, so removal
  // has to match across forms as `find` does. The later records move up and close the gap.
  const Outcome removed = Admin({"numbers", "remove", "users.dup", "(217) 555-9876"});
  EXPECT_EQ(removed.code, 0) << removed.err;
  EXPECT_THAT(removed.out, HasSubstr("     2  555-9876      12-21-26     7  Bob Short\n"));
  EXPECT_EQ(dir.Read("users.dup"),
            Record("2175551234", "Ann Early") + Record("3095554321", "Cy") + torn)
      << "the torn tail is kept";
  struct stat st;
  ASSERT_EQ(stat(dir.Path("users.dup").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // The three are tn.cfg, users.dup and the other.cfg written above.
  EXPECT_EQ(Files().size(), 3u) << "no copy left behind";

  // A new record holds the ten digits the door would dial and record.
  const Outcome added =
      Admin({"numbers", "add", "users.dup", "555-0000", "Dee", "New", "--user-record", "12"});
  EXPECT_EQ(added.code, 0) << added.err;
  const std::string file = dir.Read("users.dup");
  // After the removal the file is 2 * 60 + 20 = 140 bytes. The new record starts at 180, the next
  // multiple of 60, so the torn part takes up a full record's place and the new one ends at 240.
  ASSERT_EQ(file.size(), 240u) << "behind the torn record, at the next 60-byte boundary";
  const DuplicateRecordFields fields = ReadDuplicateRecord(std::string_view(file).substr(180));
  // Ten digits are padded with two blanks to the 12 bytes of the field. The name given as two
  // arguments comes back joined by one blank.
  EXPECT_EQ(fields.number, "2175550000  ");
  EXPECT_EQ(fields.name, "Dee New");
  EXPECT_EQ(fields.user_record, 12);
  EXPECT_EQ(file.substr(120, 20), torn);
}

// A list of a board in 217: lines refuse a number by its ten digits, its
// local seven, and the digits dialled.
TEST_F(AdminTest, BadListLinesAreCheckedTestedAddedAndRemoved) {
  dir.Write("tn.cfg", "SYSOPNAME Jane\r\nAREACODE 217\r\n");
  dir.Write("bad.lst",
            "%%% Tornelle 1.15R  -  Bad Number Control File %%%\r\n"
            "900\r\n"
            "217-555-1234\r\n"
            "Sysop's note\r\n"
            "(555) 1234\n"
            "1-976\r\n");
  const Outcome check = Admin({"badlist", "check", "bad.lst"});
  EXPECT_EQ(check.code, 0) << check.err;
  EXPECT_THAT(check.out, HasSubstr("bad.lst:2: \"900\", by digits: every number whose ten "
                                   "digits, local seven or dialled digits begin 900\n"));
  EXPECT_THAT(check.out, HasSubstr("bad.lst:4: \"Sysop's note\", a note: it refuses no number, "
                                   "since none holds what it holds\n"));

  // The rows cover the ways to be refused: by the first digits, by the number itself, by the
  // digits dialled with a leading 1 (1 976 555 0000 begins 1976), and without the list's help.
  struct Tested {
    const char* number;
    const char* refusing;  // empty: not refused
  } tests[] = {
      {"900-555-0000",
       "bad.lst:2: \"900\", by digits: every number whose ten digits, local "
       "seven or dialled digits begin 900; refuses it at the screening\n"},
      {"555-1234", "bad.lst:3: \"217-555-1234\""},
      {"976-555-0000",
       "bad.lst:6: \"1-976\", by digits: every number whose ten digits, local "
       "seven or dialled digits begin 1976; refuses it when it is dialled long "
       "distance, as 19765550000\n"},
      {"555-4321", ""},
      {"911", "is refused whatever bad.lst holds: a service or emergency number\n"},
  };
  for (const Tested& t : tests) {
    const Outcome test = Admin({"badlist", "test", "bad.lst", t.number});
    // The exit code says whether the number is refused: 0 if it is, 1 if it is not.
    EXPECT_EQ(test.code, *t.refusing ? 0 : 1) << t.number << "\n" << test.err;
    EXPECT_THAT(test.out, HasSubstr(*t.refusing ? t.refusing : " is not refused by bad.lst\n"))
        << t.number;
  }

  // The lines that are the number, in any form; the list as it was
  // otherwise, byte for byte.
  const Outcome removed = Admin({"badlist", "remove", "bad.lst", "1 (217) 555 1234"});
  EXPECT_EQ(removed.code, 0) << removed.err;
  EXPECT_EQ(dir.Read("bad.lst"),
            "%%% Tornelle 1.15R  -  Bad Number Control File %%%\r\n"
            "900\r\n"
            "Sysop's note\r\n"
            "1-976\r\n");
  EXPECT_EQ(Admin({"badlist", "test", "bad.lst", "555-1234"}).code, 1);

  // A number added as the voice lockout bars one: as dialled and recorded;
  // a beginning as it is written.
  EXPECT_EQ(Admin({"badlist", "add", "bad.lst", "(900) 5551111"}).code, 0);
  // Three digits are no full number, so the line is stored as typed, dash included, while the 900
  // number above is rewritten as 900-555-1111.
  EXPECT_EQ(Admin({"badlist", "add", "bad.lst", "976-"}).code, 0);
  EXPECT_THAT(dir.Read("bad.lst"), testing::EndsWith("1-976\r\n900-555-1111\r\n976-\r\n"));
  const Outcome still = Admin({"badlist", "remove", "bad.lst", "900-555-1111"});
  EXPECT_EQ(still.code, 0) << still.err;
  EXPECT_THAT(still.out, HasSubstr("is still refused by lines that refuse other numbers too:\n"
                                   "bad.lst:2: \"900\""));
}

// Every wrong command line and every file that cannot be used is refused
// with a message, the right exit code and every file as it was.
TEST_F(AdminTest, BadInputIsRefusedAndChangesNothing) {
  // Code 2 marks a wrong command line and 1 a failure to do the work. `numbers find` and `badlist
  // test` use 1 for "not found" and "not refused", so a file they cannot read gives 2 instead: a
  // missing gone.cfg is 2 for `find` but 1 for `remove`. A "--" in a row lets "---" through as an
  // operand rather than an option.
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string complaint;
  } cases[] = {
      {{}, 2, "no command given"},
      {{"numbrs", "list", "users.dup"}, 2, "unknown command 'numbrs'; did you mean 'numbers'?"},
      {{"numbers", "lst", "users.dup"}, 2, "unknown numbers action 'lst'; did you mean 'list'?"},
      {{"dropfile", "new", "new.bbs", "--nmae", "X"},
       2,
       "unrecognized option '--nmae'; did you mean '--name'?"},
      {{"dropfile", "new", "new.bbs", "--name"}, 2, "option '--name' requires an argument"},
      {{"numbers", "find", "users.dup"}, 2, "missing operand"},
      {{"numbers", "list", "users.dup", "more"}, 2, "extra operand 'more'"},
      {{"dropfile", "new", "new.bbs", "--name", std::string(36, 'n')},
       2,
       "has 36 characters; the field holds 35"},
      {{"dropfile", "new", "new.bbs", "--password", "\xE2\x82\xAC"},
       2,
       "holds a character that code page 437 lacks"},
      {{"dropfile", "new", "new.bbs", "--baud", "70000"}, 2, "no whole number from 0 to 65535"},
      {{"dropfile", "new", "new.bbs", "--flags", "1000000,0,0,0"}, 2, "four sets of eight"},
      {{"dropfile", "new", "EXITINFO.BBS"}, 1, "exists; nothing changed (--force replaces it)"},
      {{"dropfile", "show", "gone.bbs"}, 1, "gone.bbs"},
      {{"dropfile", "show", "short.bbs"}, 1, "shorter than one record: 100 of 476 bytes"},
      {{"dropfile", "show", "tn.cfg"}, 1, "tn.cfg is no drop file: the length byte of its name"},
      {{"numbers", "list", "gone.dup"}, 1, "gone.dup"},
      {{"numbers", "find", "users.dup", "--", "---"},
       2,
       "\"---\" is no phone number: it holds no digit"},
      {{"numbers", "find", "gone.dup", "555-1234"}, 2, "gone.dup"},
      {{"numbers", "add", "users.dup", "555-CALL", "Eve"}, 2, "only digits, blanks and - ( )"},
      {{"numbers", "add", "users.dup", "555-12345", "Eve"},
       2,
       "\"555-12345\" is no number the door dials: a phone number has 7 digits, or 10"},
      {{"numbers", "find", "--config", "gone.cfg", "users.dup", "555-1234"}, 2, "gone.cfg"},
      {{"numbers", "remove", "--config", "gone.cfg", "users.dup", "555-1234"}, 1, "gone.cfg"},
      {{"badlist", "add", "bad.lst", "--", "---"}, 2, "it holds no digit"},
      {{"numbers", "add", "users.dup", "(217) 555-1234", "Eve"},
       1,
       "is in users.dup already, in record 1"},
      {{"numbers", "add", "users.dup", "555-0000", std::string(36, 'e')},
       2,
       "does not fit a record"},
      {{"numbers", "add", "users.dup", "555-0000", "Eve", "--user-record", "-1"},
       2,
       "--user-record \"-1\""},
      {{"numbers", "add", "adir", "555-0000", "Eve"}, 1, "adir"},
      {{"numbers", "remove", "users.dup", "555-0000"}, 1, "555-0000 is not in users.dup"},
      {{"numbers", "remove", "users.dup", "555-1234", "--wait", "soon"}, 2, "--wait \"soon\""},
      {{"badlist", "test", "bad.lst", "()"}, 2, "it holds no digit"},
      {{"badlist", "test", "gone.lst", "555-1234"}, 2, "gone.lst"},
      {{"badlist", "add", "bad.lst", "555;1234"}, 2, "only digits"},
      {{"badlist", "remove", "bad.lst", "976-1234"}, 1, "no line of bad.lst is \"976-1234\""},
      {{"badlist", "remove", "gone.lst", "976-1234"}, 1, "gone.lst"},
      {{"log", "report", "gone.log"}, 1, "gone.log"},
      {{"log", "report", "--by", "week", "tn.log"}, 2, "--by \"week\": day or month"},
      {{"log", "report", "--since", "2026-02-30", "tn.log"}, 2, "is no date"},
  };
  // A file that exists already, for the case of `new` without --force.
  dir.Write("EXITINFO.BBS", std::string(476, '\0'));
  dir.Write("short.bbs", std::string(100, '\0'));
  // At 522 bytes this is long enough for a 476-byte record, so `show` gets past the length check
  // and has to refuse it for its contents.
  dir.Write("tn.cfg", std::string(20, '%') + "\r\n" + std::string(500, 'a'));
  // The number is stored with dashes, and adding (217) 555-1234 must still be recognised as a
  // duplicate of it.
  dir.Write("users.dup", Record("217-555-1234", "Ann Early"));
  dir.Write("bad.lst", "900\r\n976-\r\n");
  dir.Write("tn.log", "");
  // Opening a directory as a record file must fail; the snapshot shows it as "(other)".
  std::filesystem::create_directory(dir.Path("adir"));
  // One snapshot serves the whole table, because no case may change a file. If one does, the
  // comparisons of the later cases fail too, so look at the first failure.
  const std::map<std::string, std::string> before = Files();
  for (const Case& c : cases) {
    // The command line, joined by blanks, labels the failure messages; for the case without
    // arguments it is empty.
    std::string words;
    for (const std::string& arg : c.args) {
      words += " " + arg;
    }
    const Outcome outcome = Admin(c.args);
    EXPECT_EQ(outcome.code, c.code) << words << "\n" << outcome.err;
    EXPECT_THAT(outcome.err, StartsWith("tornelle-admin: ")) << words;
    EXPECT_THAT(outcome.err, HasSubstr(c.complaint)) << words;
    EXPECT_EQ(Files(), before) << words;
  }
}

// Another program holding the file's lock: a change waits for it, as long
// as --wait says, and then gives up with the file as it was.
TEST_F(AdminTest, AChangeWaitsForAnotherProgramsLockOrGivesUp) {
  struct Case {
    std::vector<std::string> args;
    std::string file;
  } cases[] = {
      {{"numbers", "remove", "users.dup", "217-555-1234"}, "users.dup"},
      {{"numbers", "add", "users.dup", "555-0000", "Eve"}, "users.dup"},
      {{"badlist", "remove", "bad.lst", "900"}, "bad.lst"},
  };
  for (const Case& c : cases) {
    // Both files are written anew in each round, since the patient run below does change one of
    // them.
    dir.Write("users.dup", Record("217-555-1234", "Ann Early"));
    dir.Write("bad.lst", "900\r\n976-\r\n");
    const std::string before = dir.Read(c.file);
    // A write lock needs a descriptor open for writing. Close-on-exec matters too: this lock
    // belongs to the open file description, and a copy left open in the program would keep it held
    // after the test closes `holder`.
    const int holder = open(dir.Path(c.file).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // The zeroed fields make the lock start at byte 0 and run to the end of the file however it
    // grows, and F_OFD_SETLK demands that `l_pid` be 0.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &lock), 0);

    // Nothing releases the lock during this run, so the wait of 0.3 seconds must run out.
    std::vector<std::string> impatient = c.args;
    impatient.insert(impatient.end(), {"--wait", "0.3"});
    const Outcome given_up = Admin(impatient);
    EXPECT_EQ(given_up.code, 1) << c.args[1];
    EXPECT_THAT(given_up.err, HasSubstr("is locked by another program (a node of the board?); "
                                        "waited 0.3 seconds; nothing changed"));
    EXPECT_THAT(given_up.err, HasSubstr("nothing changed"));
    EXPECT_EQ(dir.Read(c.file), before);

    // Closing the last descriptor releases the lock. It happens after about 300 milliseconds, well
    // within the 10 seconds the patient run may wait.
    std::thread release([holder] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      close(holder);
    });
    std::vector<std::string> patient = c.args;
    patient.insert(patient.end(), {"--wait", "10"});
    const Outcome waited = Admin(patient);
    // The thread has to be joined before it is destroyed, or std::thread ends the whole test
    // program.
    release.join();
    EXPECT_EQ(waited.code, 0) << c.args[1] << "\n" << waited.err;
    EXPECT_NE(dir.Read(c.file), before);
  }
}

// No room for the change (here the file-size limit, as on a full disk):
// the file stays whole as it was, and no copy is left behind.
TEST_F(AdminTest, AChangeWithoutRoomLeavesTheFileAsItWas) {
  // Forty records of 60 bytes make 2400 bytes, with the numbers 555-1000 to 555-1039.
  std::string records;
  for (int i = 0; i < 40; ++i) {
    records += Record("555-" + std::to_string(1000 + i), "Caller");
  }
  const std::string list = "900\r\n" + std::string(3000, '%') + "\r\n";
  // Each limit is below what the changed file needs. Removing one record leaves 39 * 60 = 2340
  // bytes against 1024, and removing "900" leaves 3002 against 1024. An added record would have to
  // go past the present size, and a drop file needs 476 bytes against 100.
  struct Case {
    std::vector<std::string> args;
    rlim_t limit;
  } cases[] = {
      {{"numbers", "remove", "users.dup", "555-1000"}, 1024},
      {{"numbers", "add", "users.dup", "555-0000", "Eve"}, records.size()},
      {{"badlist", "remove", "bad.lst", "900"}, 1024},
      {{"dropfile", "new", "--force", "EXITINFO.BBS"}, 100},
  };
  for (const Case& c : cases) {
    dir.Write("users.dup", records);
    dir.Write("bad.lst", list);
    dir.Write("EXITINFO.BBS", std::string(476, 'x'));
    const std::map<std::string, std::string> before = Files();
    const Outcome outcome = Admin(c.args, c.limit);
    // Writing past the limit raises SIGXFSZ, which kills a process by default. That would give -1
    // here, so code 1 shows that the program survived and reported the failure itself.
    EXPECT_EQ(outcome.code, 1) << c.args[1] << " " << c.args[0];
    EXPECT_THAT(outcome.err, HasSubstr("nothing changed")) << c.args[0];
    EXPECT_EQ(Files(), before) << c.args[0];
  }
}

TEST_F(AdminTest, LogsAreCountedPerMonthAndDay) {
  // Entries carry month and day but no year. The ABORTED line and the voice error of the same
  // minute are one call, counted once as VOICE. The heading and the blank lines are passed over
  // silently; the sysop's line is the one reported as no entry.
  dir.Write("tn.log",
            "\r\n     %%%%\r\n     %%% Tornelle 1.15R  Log File % 12-30 % 10:00 %%%\r\n\r\n"
            "+ 12-30 10:01 *TN* - VALIDATED     - Ann at 5551234\r\n"
            "  12-31 22:00 *TN* - NO CONNECT    - Bob at 5559876\r\n"
            "! 01-02 08:00 *TN* - ABORTED       - Cy at 5550000\r\n"
            "  01-02 08:00 *TN* - ERR : Voice Connection - 555-0000\r\n"
            "a line of the sysop's\r\n"
            "+ 01-02 09:30 *TN* - VALIDATED     - Dee at 5551111\r\n");
  // The report takes the year from the file's modification time, set here to noon on 2 January
  // 2027 local time. Entries of January then fall in 2027 and those of December in 2026. The -1
  // leaves it to mktime to work out daylight saving time.
  tm local{};
  local.tm_year = 2027 - 1900;
  local.tm_mon = 0;
  local.tm_mday = 2;
  local.tm_hour = 12;
  local.tm_isdst = -1;
  struct timespec times[2] = {{mktime(&local), 0}, {mktime(&local), 0}};
  // This has to follow the writing of the log, which would set the modification time to the
  // present. The two entries are the access time and the modification time.
  ASSERT_EQ(utimensat(AT_FDCWD, dir.Path("tn.log").c_str(), times, 0), 0);

  const Outcome monthly = Admin({"log", "report", "tn.log"});
  EXPECT_EQ(monthly.code, 0) << monthly.err;
  EXPECT_EQ(monthly.out,
            "Outcomes in tn.log, by month:\n"
            "month       outcome               mark  exit   count\n"
            "2026-12     VALIDATED                +     0       1\n"
            "2026-12     NO CONNECT                     2       1\n"
            "2027-01     VALIDATED                +     0       1\n"
            "2027-01     VOICE                    !    10       1\n"
            "all         VALIDATED                +     0       2\n"
            "all         NO CONNECT                     2       1\n"
            "all         VOICE                    !    10       1\n"
            "\n"
            "Numbers a voice answered, now on the bad-number list:\n"
            "  2027-01-02 08:00  555-0000\n");
  EXPECT_EQ(monthly.err, "tornelle-admin: tn.log: 1 line is no log entry, left out\n");

  // The first day counts: NO CONNECT of 31 December stays and VALIDATED of 30 December drops out.
  // The CSV form has neither the "all" rows nor the list of voice numbers, and an entry without a
  // mark leaves that column empty.
  const Outcome daily =
      Admin({"log", "report", "--by", "day", "--since", "2026-12-31", "--csv", "tn.log"});
  EXPECT_EQ(daily.code, 0) << daily.err;
  EXPECT_EQ(daily.out,
            "period,outcome,mark,exit_code,count\n"
            "2026-12-31,NO CONNECT,,2,1\n"
            "2027-01-02,VALIDATED,+,0,1\n"
            "2027-01-02,VOICE,!,10,1\n");
}

TEST_F(AdminTest, HelpAndVersion) {
  const Outcome help = Admin({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_THAT(help.out, StartsWith("Usage: tornelle-admin COMMAND ACTION"));
  for (const char* line : {"tornelle-admin dropfile new FILE",
                           "tornelle-admin numbers find FILE "
                           "NUMBER",
                           "tornelle-admin log report", "--user-record N"}) {
    EXPECT_THAT(help.out, HasSubstr(line));
  }
  // --help is honoured although the operands of `numbers add` are missing, and it prints that
  // action's own usage.
  const Outcome one = Admin({"numbers", "add", "--help"});
  EXPECT_EQ(one.code, 0);
  EXPECT_THAT(one.out, StartsWith("Usage: tornelle-admin numbers add FILE NUMBER NAME..."));
  const Outcome version = Admin({"-V"});
  EXPECT_EQ(version.code, 0);
  EXPECT_THAT(version.out, StartsWith(std::string("tornelle-admin ") + TORNELLE_VERSION + "\n"));
  EXPECT_EQ(version.err, "");
}

}  // namespace
}  // namespace tornelle
