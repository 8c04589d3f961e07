/*
 * Runs the door program in its own node directory and plays its caller from the far end. Start
 * writes the node's files, spawns the door and returns it only once the far end is connected. A
 * benchmark then waits for prompts with Await, types with TypeKey or Answer, and collects the exit
 * code through Finish or EndedWith. The far end is held by reference, so it must outlive the
 * DoorProcess.
 */
#include "bench/door_process.h"

#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "run/exit_info.h"

namespace tornelle::bench {
namespace {

// The caller thinks this long after a prompt, and gives the door this long
// to echo a key before typing it again.
constexpr auto kCallerPause = std::chrono::milliseconds(20);
constexpr auto kEchoWait = std::chrono::milliseconds(500);
// A key that is never echoed fails after about 10 x (20 + 500) ms, or 5.2 s.
constexpr int kKeyTries = 10;

// The node's own settings; each benchmark adds its own lines.
std::string NodeConfig(const std::string& device) {
  return "SYSOPNAME Jane Sysop\r\n"
         "SYSNAME1 The Bench Board\r\n"
         "SYSNAME2 Open all night\r\n"
         "PORTDEVICE " +
         device +
         "\r\n"
         "LOGPATH tn.log\r\n"
         "EXITINFOPATH exitinfo.bbs\r\n"
         "USERTIMEOUT 120\r\n"
         "QUICKPHONE DATAPHONE\r\n"
         "QUICKPHONE HOMEPHONE\r\n"
         "YOURCITYST Springfield\r\n";
}

std::string ProgramFromEnvironment(const char* variable, const char* built) {
  const char* path = std::getenv(variable);
  // A variable set to an empty string counts as unset.
  return path != nullptr && *path != '\0' ? path : built;
}

}  // namespace

std::string DoorProgram() { return ProgramFromEnvironment("TORNELLE_BENCH_DOOR", TORNELLE_BINARY); }

std::string SimulatorProgram() {
  return ProgramFromEnvironment("TORNELLE_BENCH_SIM", TORNELLE_SIM_BINARY);
}

std::string CallerDropFile(uint16_t baud) {
  ExitInfoRecord record;
  record.SetWord(ExitInfoRecord::kBaudRate, baud);
  record.SetString(ExitInfoRecord::kUserName, 35, "John Smith");
  record.SetString(ExitInfoRecord::kPassword, 15, "SECRET");
  record.SetString(ExitInfoRecord::kDataPhone, 12, kCallerNumber);
  record.SetString(ExitInfoRecord::kHomePhone, 12, "555-9876");
  return record.Image();
}

std::unique_ptr<DoorProcess> DoorProcess::Start(FarEnd& far_end, const std::string& extra,
                                                std::string* error, int cpu) {
  std::unique_ptr<DoorProcess> door(new DoorProcess(far_end));
  const NodeDirectory& node = door->node_;
  // A pseudo-terminal cannot report carrier, so the door serves no remote
  // caller there: it gets the slave as its stdio line and runs locally, its
  // operator typing on that line as a caller would.
  const bool local_line = !far_end.ReportsCarrier();
  // The two files have to agree: "stdio" goes with a baud rate of 0, the far end's device with
  // 19200.
  if (!node.ok() ||
      !node.Write("tn.cfg", NodeConfig(local_line ? "stdio" : far_end.device()) + extra) ||
      !node.Write("exitinfo.bbs", CallerDropFile(local_line ? 0 : 19200))) {
    *error = "no node directory";
    return nullptr;
  }
  // On a network line this stays -1, which Spawn turns into /dev/null for the door's screen.
  const int line = local_line ? far_end.OpenRawSide() : -1;
  if (local_line && line < 0) {
    *error = "cannot open " + far_end.device();
    return nullptr;
  }
  // Announced before the spawn, because the door may connect as soon as it runs; Connected() below
  // collects the result.
  far_end.ExpectConnection();
  SpawnOptions options;
  options.argv = {DoorProgram()};
  options.dir = node.path();
  options.stdin_fd = local_line ? line : door->keyboard_.door_side();
  options.stdout_fd = line;
  options.stderr_path = node.PathOf("door.err");
  options.cpu = cpu;
  door->process_ = ChildProcess::Spawn(options, error);
  door->keyboard_.DoorStarted();
  // The door has its own copies by now, so ours is closed whether or not the spawn worked.
  if (line >= 0) {
    close(line);
  }
  if (!door->process_) {
    return nullptr;
  }
  // Returning null here destroys `door`, which also kills the process just started.
  if (!far_end.Connected()) {
    *error = "the door did not connect to " + far_end.device();
    return nullptr;
  }
  return door;
}

DoorProcess::~DoorProcess() {
  process_.reset();  // killed if still running, before its keyboard goes
}

std::optional<DoorProcess::Steady::time_point> DoorProcess::Await(const std::string& prompt,
                                                                  std::chrono::milliseconds limit) {
  return far_end_.Expect(prompt, limit);
}

bool DoorProcess::TypeKey(char key) {
  for (int tries = 0; tries < kKeyTries; ++tries) {
    std::this_thread::sleep_for(kCallerPause);
    // A failed send gives up at once; only a missing echo is worth another try.
    if (!far_end_.Send(std::string(1, key))) {
      return false;
    }
    if (far_end_.Expect(std::string(1, key), kEchoWait)) {
      return true;
    }
  }
  return false;
}

std::optional<DoorProcess::Steady::time_point> DoorProcess::Answer(const std::string& text) {
  // Each key must echo before the next is typed, so a retry cannot change the order: for "AB", B
  // waits until A is back.
  for (char key : text) {
    if (!TypeKey(key)) {
      return std::nullopt;
    }
  }
  // Taken before the send, so a time measured from it includes sending Enter. Enter goes out once,
  // with no wait for an echo.
  Steady::time_point sent = Steady::now();
  if (!far_end_.Send("\r")) {
    return std::nullopt;
  }
  return sent;
}

// -1 covers both a door killed at `guard` and one ended by a signal, so neither passes for a
// normal exit code in EndedWith.
int DoorProcess::Finish(std::chrono::milliseconds guard) {
  if (!process_->Wait(guard)) {
    return -1;
  }
  return process_->exit_code();
}

// Allows the door a minute to end. On a mismatch `error` also carries its stderr and log, read
// from the node directory while `door` still exists.
bool EndedWith(DoorProcess& door, int expected, std::string* error) {
  int code = door.Finish(std::chrono::seconds(60));
  if (code == expected) {
    return true;
  }
  *error = "the door ended with " + std::to_string(code) + " where " + std::to_string(expected) +
           " was due; " + door.node().Read("door.err") + door.node().Read("tn.log");
  return false;
}

}  // namespace tornelle::bench
