// Fault sweeps over whole runs on the virtual clock: a validated run is run
// once to learn its injection points, the looks at carrier detect, the file
// operations and the timed waits, and then once more for every point with a
// fault set there. The run is remote (the simulated modem and caller on the
// far end) or, where a sweep applies to both, local (the same caller at the
// console, typing on the keyboard).
// Each run must end in a planned way: an exit code of the table, never a
// hang (the virtual clock throws), never a crash, the port released, and
// the drop file either untouched or wholly rewritten.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "call/door.h"
#include "platform/testing/fault_platform.h"
#include "run/ending.h"
#include "run/exit_info.h"
#include "sim/scenario.h"
#include "testing/simulated_line.h"

namespace tornelle {
namespace {

constexpr char kConfig[] =
    "SYSOPNAME Jane Sysop\r\n"
    "SYSNAME1 The Test Board\r\n"
    "SYSNAME2 Open all night\r\n"
    "LOGPATH tn.log\r\n"
    "USERTIMEOUT 60\r\n"
    "MODEMTIMEOUT 45\r\n"
    "MAXATTEMPTS 3\r\n"
    "MODEMRESET ATZ|\r\n"
    "MODEMINIT ATE1V1X4|\r\n"
    "DIALPREFIX ATDT\r\n"
    "QUICKPHONE DATAPHONE\r\n"
    "QUICKPHONE HOMEPHONE\r\n"
    "USERDIR dupes.dat\r\n"
    "BADNUMBER bad.txt\r\n"
    "VALIDGOODBYE valid.txt\r\n"
    "INVALIDGOODBYE invalid.txt\r\n"
    "YOURCITYST Springfield\r\n"
    "SECLEVEL 50\r\n"
    "TIMELIMIT 90\r\n";

// The caller picks the data phone number, says it is a local call, is
// called back at the first attempt and knows the password.
constexpr char kValidatedRemoteCall[] = R"(
dial 5551234 connect 2400 after 6s
script first-call
  expect ">: "
  send "1\r"
  expect "? <Y/N>"
  send "N\r"
  expect "When you are ready to start, Press <ENTER>."
  send "\r"
end
script call-back
  expect "Please enter your password carefully: "
  send "secret\r"
end
)";

// The same caller at the console: the password is asked without a call-back.
constexpr char kValidatedLocalCall[] = R"(
script first-call
  expect ">: "
  send "1\r"
  expect "? <Y/N>"
  send "N\r"
  expect "When you are ready to start, Press <ENTER>."
  send "\r"
  expect "Please enter your password carefully: "
  send "secret\r"
end
)";

/// Where the caller sits: behind the modem, or at the board's console.
enum class RunKind { kRemote, kLocal };

const char* KindName(RunKind kind) { return kind == RunKind::kRemote ? "Remote" : "Local"; }
void PrintTo(RunKind kind, std::ostream* out) { *out << KindName(kind); }

std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(TORNELLE_SOURCE_DIR) + "/tests/data/" + name, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

// What one run left behind.
struct Outcome {
  int code = -1;
  std::string failure;  // a hang or an exception: what it said
  bool port_open = false;
  std::string log;
  std::string drop_file;
  std::string dupes;
  std::string local;  // what the operator saw
  MonoTime ended_at{0};
  long carrier_looks = 0;
  bool cut_with_carrier = false;
  std::vector<std::pair<MonoTime, MonoTime>> waits;
  std::set<std::pair<FileOp, std::string>> file_ops;
  int injected = 0;  // faults that struck
};

class FaultSweepTest : public ::testing::Test {
 protected:
  // The previous caller's record in the duplicate-number file.
  const std::string earlier_record_ = std::string("555-0000    ") + std::string(48, 'x');

  /// One whole run; `inject` sets the fault on the fresh platform first.
  Outcome RunWith(const std::function<void(FaultPlatform&)>& inject) {
    FaultPlatform f;
    f.fake.dir.Write("tn.cfg", kConfig);
    f.fake.dir.Write("exitinfo.bbs", drop_file_);
    f.fake.dir.Write("dupes.dat", earlier_record_);
    if (log_exists_) f.fake.dir.Write("tn.log", "\r\nan earlier log line\r\n");
    f.fake.dir.Write("valid.txt", "You are validated.\r\n");
    f.fake.dir.Write("invalid.txt", "Sorry.\r\n");
    f.fake.clock.SetLimit(std::chrono::hours(6));
    sim::Scenario scenario;
    std::string error;
    const char* call = kind_ == RunKind::kRemote ? kValidatedRemoteCall : kValidatedLocalCall;
    EXPECT_TRUE(sim::ParseScenario(call, &scenario, &error)) << error;
    SimulatedLine line(f.fake.clock, f.fake.port, scenario);
    if (kind_ == RunKind::kRemote) {
      line.Start();
    } else {
      line.StartAtConsole(f.fake.display, f.fake.keyboard);
    }
    inject(f);
    Outcome out;
    try {
      out.code = RunDoor(f.platform, {});
    } catch (const std::exception& e) {
      out.failure = e.what();
    }
    out.port_open = f.fake.ports.is_open();
    out.log = f.fake.dir.Read("tn.log");
    out.drop_file = f.fake.dir.Read("exitinfo.bbs");
    out.dupes = f.fake.dir.Read("dupes.dat");
    out.local = f.fake.display.stream;
    out.ended_at = f.fake.clock.Now();
    out.carrier_looks = f.ports.looks;
    out.cut_with_carrier = f.ports.cut_with_carrier;
    out.waits = f.clock.waits;
    out.file_ops = f.files.seen;
    for (int op = 0; op <= static_cast<int>(FileOp::kRecordWrite); ++op) {
      out.injected += f.faulty.failures(static_cast<FileOp>(op));
    }
    return out;
  }

  /// The drop file after the validation: security level 50, time limit 90.
  std::string Upgraded() const {
    std::string image = drop_file_;
    image[ExitInfoRecord::kSecurityLevel] = 50;
    image[ExitInfoRecord::kSecurityLevel + 1] = 0;
    image[ExitInfoRecord::kTimeLimit] = 90;
    image[ExitInfoRecord::kTimeLimit + 1] = 0;
    return image;
  }

  static bool KnownExitCode(int code) { return (code >= 0 && code <= 11) || code == 13; }

  /// What is wrong with a run that must end in a planned way, or "".
  std::string Unplanned(const Outcome& out) const {
    if (!out.failure.empty()) return "did not end: " + out.failure;
    if (!KnownExitCode(out.code)) return "exit code " + std::to_string(out.code);
    if (out.port_open) return "port still open";
    if (out.drop_file != drop_file_ && out.drop_file != Upgraded()) return "drop file torn";
    return "";
  }

  /// Makes the runs local: the drop file's rate 0, the caller at the console.
  void MakeLocal() {
    kind_ = RunKind::kLocal;
    drop_file_[ExitInfoRecord::kBaudRate] = 0;
    drop_file_[ExitInfoRecord::kBaudRate + 1] = 0;
  }

  RunKind kind_ = RunKind::kRemote;
  // Whether the log is there before the run (appended to) or not (created).
  bool log_exists_ = false;
  // The fixture's record with a tail behind it.
  std::string drop_file_ = ReadFixture("exitinfo_tail.bin");
};

TEST_F(FaultSweepTest, BaselineIsValidated) {
  Outcome out = RunWith([](FaultPlatform&) {});
  ASSERT_EQ(out.failure, "");
  EXPECT_EQ(out.code, kExitValidated);
  EXPECT_EQ(out.drop_file, Upgraded());
  EXPECT_THAT(out.log, testing::HasSubstr("VALIDATED"));
  EXPECT_EQ(out.dupes.size(), 120u);
}

TEST_F(FaultSweepTest, LocalBaselineIsValidated) {
  MakeLocal();
  Outcome out = RunWith([](FaultPlatform&) {});
  ASSERT_EQ(out.failure, "");
  EXPECT_EQ(out.code, kExitValidated);
  EXPECT_EQ(out.drop_file, Upgraded());
  EXPECT_THAT(out.log, testing::HasSubstr(" - VALIDATED     - "));
  EXPECT_EQ(out.dupes, earlier_record_);  // local callers are not recorded
  EXPECT_FALSE(out.port_open);
}

// Carrier lost at each look at carrier detect where it was up: exit code 9
// with its log line, the drop file and the duplicate-number file as before,
// or, once the validation was recorded, with its upgrade and record kept.
TEST_F(FaultSweepTest, CarrierLostAtEveryLook) {
  const Outcome baseline = RunWith([](FaultPlatform&) {});
  ASSERT_EQ(baseline.code, kExitValidated);
  ASSERT_GT(baseline.carrier_looks, 0);
  int points = 0;
  std::vector<std::string> faults;
  for (long look = 1; look <= baseline.carrier_looks; ++look) {
    Outcome out = RunWith([&](FaultPlatform& f) { f.ports.cut_at = look; });
    if (!out.cut_with_carrier) continue;  // no line up to lose there
    ++points;
    std::string where = "look " + std::to_string(look) + ": ";
    std::string wrong = Unplanned(out);
    if (wrong.empty() && out.code != kExitCarrierLost) wrong = "exit " + std::to_string(out.code);
    if (wrong.empty() && out.log.find(" - LOST CARRIER  - ") == std::string::npos) {
      wrong = "no log line";
    }
    // A validation already recorded stays whole: upgrade, record and line.
    const bool validated = out.log.find(" - VALIDATED     - ") != std::string::npos;
    if (wrong.empty() && out.drop_file != (validated ? Upgraded() : drop_file_)) {
      wrong = validated ? "validated without the upgrade" : "drop file changed";
    }
    if (wrong.empty() && (out.dupes.size() == earlier_record_.size() + 60) != validated) {
      wrong = validated ? "validated without the record" : "duplicate-number file changed";
    }
    if (!wrong.empty()) faults.push_back(where + wrong);
  }
  RecordProperty("injection_points", points);
  std::cout << "carrier sweep: " << points << " looks with carrier up of " << baseline.carrier_looks
            << "\n";
  EXPECT_GT(points, 10);
  EXPECT_THAT(faults, testing::IsEmpty());
}

const char* OpName(FileOp op) {
  switch (op) {
    case FileOp::kCanRead:
      return "CanRead";
    case FileOp::kReadFile:
      return "ReadFile";
    case FileOp::kOpenForReading:
      return "OpenForReading";
    case FileOp::kInputRead:
      return "InputRead";
    case FileOp::kAppend:
      return "Append";
    case FileOp::kCreateWith:
      return "CreateWith";
    case FileOp::kRewriteHead:
      return "RewriteHead";
    case FileOp::kOpenRecordFile:
      return "OpenRecordFile";
    case FileOp::kRecordLock:
      return "RecordLock";
    case FileOp::kRecordRead:
      return "RecordRead";
    case FileOp::kRecordSize:
      return "RecordSize";
    case FileOp::kRecordWrite:
      return "RecordWrite";
  }
  return "?";
}

// Midnight inside each timed wait of the run (the line input, the modem's
// waits, every pause), remote and local: each wait lasts its length, so the
// run ends as it did without midnight, at the same moment.
class MidnightSweepTest : public FaultSweepTest, public testing::WithParamInterface<RunKind> {};

TEST_P(MidnightSweepTest, MidnightInsideEveryWait) {
  if (GetParam() == RunKind::kLocal) MakeLocal();
  const Outcome baseline = RunWith([](FaultPlatform&) {});
  ASSERT_EQ(baseline.code, kExitValidated);
  const MonoTime kOneSecond = std::chrono::seconds(1);
  int points = 0;
  std::vector<std::string> faults;
  for (const auto& [start, deadline] : baseline.waits) {
    // The wall clock reads 23:59:59 one second before the wait's middle.
    const MonoTime midnight = start + (deadline - start) / 2;
    if (midnight < kOneSecond) continue;
    ++points;
    Outcome out = RunWith([&](FaultPlatform& f) {
      f.fake.clock.At(midnight - kOneSecond, [&f] {
        f.fake.clock.SetLocal({2026, 12, 20, 23, 59, 59});
      });
    });
    std::string wrong = Unplanned(out);
    if (wrong.empty() && out.code != kExitValidated) wrong = "exit " + std::to_string(out.code);
    if (wrong.empty() && out.ended_at != baseline.ended_at) {
      wrong =
          "ended " + std::to_string((out.ended_at - baseline.ended_at).count() / 1e9) + " s off";
    }
    if (!wrong.empty()) {
      faults.push_back("wait from " + std::to_string(start.count() / 1e9) + " s to " +
                       std::to_string(deadline.count() / 1e9) + " s: " + wrong);
    }
  }
  std::cout << "midnight sweep (" << KindName(GetParam()) << "): " << points << " waits of "
            << baseline.waits.size() << "\n";
  RecordProperty("injection_points", points);
  EXPECT_GT(points, 10);
  EXPECT_THAT(faults, testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Run, MidnightSweepTest, testing::Values(RunKind::kRemote, RunKind::kLocal),
                         [](const auto& info) { return KindName(info.param); });

// Every file operation of the run failing in every way, once or for good,
// with the log there before the run and without, remote and local: a
// planned ending every time. A log line that cannot be written is dropped
// with a notice and the run goes on; the validation's record and its
// upgrade go together: where the duplicate-number record cannot be
// written, the run ends with exit code 1, the drop file not upgraded.
class FileFaultSweepTest : public FaultSweepTest,
                           public testing::WithParamInterface<std::tuple<RunKind, bool>> {};

TEST_P(FileFaultSweepTest, EveryFileOperationFailsInEveryWay) {
  if (std::get<0>(GetParam()) == RunKind::kLocal) MakeLocal();
  log_exists_ = std::get<1>(GetParam());
  const Outcome baseline = RunWith([](FaultPlatform&) {});
  ASSERT_EQ(baseline.code, kExitValidated);
  struct Way {
    const char* name;
    FileFault fault;
  };
  std::vector<Way> ways;
  for (int error : {ENOENT, EACCES, ENOSPC, EIO})
    ways.push_back({strerror(error), FailWith(error)});
  ways.push_back({"held by another node", FailWith(EAGAIN)});
  int points = 0;
  std::map<int, int> endings;
  std::vector<std::string> faults;
  for (const auto& [op, name] : baseline.file_ops) {
    for (const Way& way : ways) {
      if (way.fault.error_number == EAGAIN && op != FileOp::kRecordLock) continue;
      for (int times : {1, -1}) {
        FileFault fault = way.fault;
        fault.times = times;
        Outcome out = RunWith([&](FaultPlatform& f) { f.faulty.Fail(op, name, fault); });
        if (out.injected == 0) continue;  // the operation never came
        ++points;
        ++endings[out.code];
        std::string wrong = Unplanned(out);
        const bool probe = op == FileOp::kCanRead && name == "tn.log";
        // Whatever failed, no upgrade without its record, nor a record
        // without its upgrade; the line only with both.
        const bool upgraded = out.drop_file == Upgraded();
        const bool recorded = out.dupes != earlier_record_;
        const bool logged = out.log.find(" - VALIDATED     - ") != std::string::npos;
        if (wrong.empty() &&
            (recorded != (upgraded && kind_ == RunKind::kRemote) || (logged && !upgraded))) {
          wrong = std::string("left in part: upgrade ") + (upgraded ? "yes" : "no") + ", record " +
                  (recorded ? "yes" : "no") + ", line " + (logged ? "yes" : "no");
        }
        const bool log_fails = name == "tn.log" && !probe;
        if (wrong.empty() && log_fails && out.code != kExitValidated) {
          wrong = "exit " + std::to_string(out.code) + " instead of going on";
        } else if (wrong.empty() && log_fails &&
                   out.local.find("Log line not written: ") == std::string::npos) {
          wrong = "no notice";
        }
        if (wrong.empty() && op == FileOp::kRecordWrite) {
          if (out.code != kExitFileMissing || upgraded) {
            wrong = "exit " + std::to_string(out.code) + " instead of 1, not upgraded";
          } else if (out.local.find("Could not open " + name + " - aborting run.") ==
                     std::string::npos) {
            wrong = "no notice";
          }
        }
        if (probe) {
          // The look is only a probe: the line is written all the same,
          // under one header block at most.
          if (wrong.empty() && out.log.find(" - VALIDATED     - ") == std::string::npos) {
            wrong = "log line lost";
          }
          size_t first = out.log.find("Log File");
          if (first != std::string::npos &&
              out.log.find("Log File", first + 1) != std::string::npos) {
            wrong = "two header blocks";
          }
        }
        if (!wrong.empty()) {
          faults.push_back(std::string(OpName(op)) + " " + name + " " + way.name +
                           (times == 1 ? " once: " : ": ") + wrong);
        }
      }
    }
  }
  std::cout << "file fault sweep (" << KindName(kind_) << ", log "
            << (log_exists_ ? "existing" : "new") << "): " << points << " injection points over "
            << baseline.file_ops.size() << " operations; endings:";
  for (const auto& [code, count] : endings) std::cout << " " << code << "x" << count;
  std::cout << "\n";
  RecordProperty("injection_points", points);
  EXPECT_GT(points, 40);
  EXPECT_THAT(faults, testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Run, FileFaultSweepTest,
                         testing::Combine(testing::Values(RunKind::kRemote, RunKind::kLocal),
                                          testing::Bool()),
                         [](const auto& info) {
                           return std::string(KindName(std::get<0>(info.param))) +
                                  (std::get<1>(info.param) ? "ExistingLog" : "NewLog");
                         });

}  // namespace
}  // namespace tornelle
