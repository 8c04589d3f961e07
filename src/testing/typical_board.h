// The typical board that the whole-run tests and the benchmarks run the
// door on, on the fake platform: one node's configuration with every check
// on (the duplicate-number file, the bad-number list, two quick phones,
// editing of the numbers on file, the goodbye files, an upgrade of the
// security level, the time limit and two flag sets), the caller's drop file
// (John Smith at 2400 bit/s, password SECRET, data phone 555-1234), and the
// scripts of a first call and a call-back that end validated.
#ifndef TORNELLE_TESTING_TYPICAL_BOARD_H_
#define TORNELLE_TESTING_TYPICAL_BOARD_H_

#include <string>

#include "platform/testing/fake_platform.h"

namespace tornelle {

/// The node's tn.cfg.
inline constexpr char kTypicalBoardConfig[] =
    "% Tornelle for node 1\r\n"
    "SYSOPNAME Jane Sysop\r\n"
    "SYSNAME1 The Test Board\r\n"
    "SYSNAME2 Open all night\r\n"
    "LOGPATH tn.log\r\n"
    "USERTIMEOUT 60\r\n"
    "MODEMTIMEOUT 45\r\n"
    "MAXATTEMPTS 3\r\n"
    "MODEMRESET ATZ|\r\n"
    "MODEMINIT ATE1V1X4|\r\n"
    "SLOWMODEM OFF\r\n"
    "DIALPREFIX ATDT\r\n"
    "OFFHOOK ATH1\r\n"
    "ONHOOK ATH0\r\n"
    "QUICKPHONE DATAPHONE\r\n"
    "QUICKPHONE HOMEPHONE\r\n"
    "EDITPHONE 2\r\n"
    "USERDIR dupes.dat\r\n"
    "BADNUMBER bad.txt\r\n"
    "VALIDGOODBYE valid.txt\r\n"
    "INVALIDGOODBYE invalid.txt\r\n"
    "LDGOODBYE ld.txt\r\n"
    "YOURCITYST Springfield\r\n"
    "AREACODE 217\r\n"
    "SECLEVEL 50\r\n"
    "TIMELIMIT 90\r\n"
    "AFLAG NNNNNNNX\r\n"
    "CFLAG XXXXXXXX\r\n"
    "HITANYKEY YES\r\n";

/// The caller picks the data phone number on file, says it is a local call
/// and waits for the call-back.
inline constexpr char kTypicalFirstCall[] = R"(
script first-call
  expect "Select a Phone Number or Option: <1,2,A,E>: "
  send "1\r"
  expect "? <Y/N>"
  send "N\r"
  expect "When you are ready to start, Press <ENTER>."
  send "\r"
end
)";

/// The caller at the call-back knows the password and hits the last key.
inline constexpr char kTypicalCallBackScript[] = R"(
script call-back
  expect "Please enter your password carefully: "
  send "secret\r"
  expect "Hit Any Key..."
  send "\r"
end
)";

/// The caller's drop file, record 1 of EXITINFO.BBS (tests/data).
std::string TypicalCallerDropFile();

/// Writes the board's files into `dir`: tn.cfg, exitinfo.bbs and the three
/// goodbye files.
void WriteTypicalBoard(TempDir& dir);

}  // namespace tornelle

#endif  // TORNELLE_TESTING_TYPICAL_BOARD_H_
