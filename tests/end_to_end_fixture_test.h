// Whole runs of the real `tornelle` program, each in a scratch node
// directory of its own: the fixture writes the configuration, the drop file
// and the goodbye files, starts `tornelle-sim` with a scenario when the run
// needs a modem, runs the door with a guard that kills it if it hangs, and
// reads back everything the run left: exit code, log, drop file, duplicate
// and bad-number files, the simulator's event log and the caller's
// transcript. These runs take real time (the door's own pauses are real), so
// each test keeps its scenario short; CTest runs the cases side by side.
#ifndef TORNELLE_TESTS_END_TO_END_FIXTURE_TEST_H_
#define TORNELLE_TESTS_END_TO_END_FIXTURE_TEST_H_

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "run/exit_info.h"

#if !defined(TORNELLE_BINARY) || !defined(TORNELLE_SIM_BINARY)
#error "the end-to-end tests need the tornelle and tornelle-sim programs"
#endif

namespace tornelle {

/// The drop file of the sample caller every end-to-end run starts with.
inline ExitInfoRecord SampleCaller(uint16_t baud = 2400) {
  ExitInfoRecord record;
  record.SetWord(ExitInfoRecord::kBaudRate, baud);
  record.SetString(ExitInfoRecord::kUserName, 35, "John Smith");
  record.SetString(ExitInfoRecord::kLocation, 25, "Springfield");
  record.SetString(ExitInfoRecord::kPassword, 15, "SECRET");
  record.SetString(ExitInfoRecord::kDataPhone, 12, "555-1234");
  record.SetString(ExitInfoRecord::kHomePhone, 12, "555-9876");
  record.SetFlags(0, 0x01);
  record.SetSecurityLevel(10);
  record.SetTimeLimit(60);
  record.SetWord(ExitInfoRecord::kUserRecordNumber, 7);
  return record;
}

/// The node's configuration, apart from PORTDEVICE, which each run sets.
/// Short time-outs and no WAITTIME, so that a run lasts seconds.
constexpr char kNodeConfig[] =
    "SYSOPNAME Jane Sysop\r\n"
    "DIALPREFIX ATDT\r\n"
    "MAXATTEMPTS 2\r\n"
    "MODEMTIMEOUT 5\r\n"
    "USERTIMEOUT 20\r\n"
    "WAITTIME 0\r\n"
    "MODEMINIT ATZ|\r\n"
    "MODEMRESET NOATZ\r\n"
    "SLOWMODEM OFF\r\n"
    "OFFHOOK ATH1\r\n"
    "ONHOOK ATH0\r\n"
    "LOGPATH tn.log\r\n"
    "USERDIR users.dup\r\n"
    "BADNUMBER bad.lst\r\n"
    "QUICKPHONE DATAPHONE\r\n"
    "QUICKPHONE HOMEPHONE\r\n"
    "AREACODE 555\r\n"
    "VALIDGOODBYE valid.txt\r\n"
    "INVALIDGOODBYE invalid.txt\r\n"
    "LDGOODBYE ld.txt\r\n"
    "SECLEVEL 50\r\n"
    "TIMELIMIT 90\r\n"
    "AFLAG XXXXXXXX\r\n";

/// The bad-number list's first line, as the door writes it.
constexpr char kBadListHeader[] = "%%% Tornelle 1.15R  -  Bad Number Control File %%%\r\n";

/// A goodbye file far larger than any buffer on the way (2 MiB), of lines
/// of every kind: short and past a row's width, ended by CR LF or a lone LF,
/// holding bytes a Telnet link must escape (0xFF) and codes the screen acts
/// on. Its first MiB is as most files are, every line ended by CR LF: that
/// goes out as it is; the lone LFs come after it, and the 0xFF bytes in its
/// last quarter. `*sent` gets what the caller must receive: each line with
/// CR LF.
inline std::string LongGoodbyeFile(std::string* sent) {
  std::string file;
  for (int line = 0; file.size() < (2u << 20); ++line) {
    const bool plain = file.size() < (1u << 20);
    const bool escaped = file.size() >= (3u << 19);
    std::string text = "line " + std::to_string(line) + " ";
    text.append(static_cast<size_t>(line * 37 % 150), static_cast<char>('!' + line % 90));
    if (line % 7 == 0) {
      text += escaped ? "\xff\xb0\t\b\a\r!" : "\xb0\t\b\a\r!";
    }
    *sent += text + "\r\n";
    file += text + (!plain && line % 3 == 0 ? "\n" : "\r\n");
  }
  return file;
}

/// The caller's side of the menu, the long-distance question and the
/// call-back announcement, answered like a person: "1", "N", Enter.
constexpr char kCallerAsksForCallBack[] =
    "caller-pause 0.3s\n"
    "script first-call\n"
    "  expect \"Select a Phone Number or Option: \"\n"
    "  send \"1\\r\"\n"
    "  expect \"<Y/N>\"\n"
    "  send \"N\\r\"\n"
    "  expect \"Press <ENTER>.\"\n"
    "  send \"\\r\"\n"
    "end\n";

/// kCallerAsksForCallBack's caller, who goes on with `steps` on the same
/// call.
inline std::string CallerAsksForCallBackThen(const std::string& steps) {
  std::string scenario = kCallerAsksForCallBack;
  return scenario.insert(scenario.rfind("end\n"), steps);
}

/// The call-back connects a second after the dial, and the caller gives the
/// right password.
constexpr char kCallBackWithThePassword[] =
    "dial 555-1234 connect 2400 after 1s\n"
    "script call-back\n"
    "  expect \"Please enter your password carefully: \"\n"
    "  send \"secret\\r\"\n"
    "end\n";

/// How the door's process is started: its arguments, the user it runs as
/// (0: the test's own) and the limits it runs under.
struct DoorProcess {
  std::vector<std::string> args;
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
  rlim_t file_size_limit = RLIM_INFINITY;      ///< ulimit -f, in bytes
  rlim_t address_space_limit = RLIM_INFINITY;  ///< ulimit -v, in bytes
};

class EndToEndTest : public ::testing::Test {
 protected:
  static constexpr auto kDoorGuard = std::chrono::seconds(60);
  static constexpr auto kSimGuard = std::chrono::seconds(10);

  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "tornelle_e2e_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    dir_ = pattern;
    WriteFile("EXITINFO.BBS", SampleCaller().Image());
    WriteFile("valid.txt", "Welcome aboard, validated caller.\r\n");
    WriteFile("invalid.txt", "Sorry, that was not right.\r\n");
    WriteFile("ld.txt", "No long-distance call-backs tonight.\r\n");
  }

  void TearDown() override {
    StopSim();
    if (!HasFailure()) {
      std::error_code ignored;
      std::filesystem::remove_all(dir_, ignored);
    } else {
      std::cerr << "node directory kept: " << dir_ << "\n--- door output ---\n"
                << ReadFile("door.out") << "\n--- simulator log ---\n"
                << ReadFile("sim.log") << "\n--- door log ---\n"
                << ReadFile("tn.log") << "\n";
    }
  }

  /// Starts the simulator on `scenario` (the scenario file's text) and waits
  /// until it announces its port.
  void StartSim(const std::string& scenario) {
    WriteFile("test.scn", scenario);
    sim_pid_ = Spawn({TORNELLE_SIM_BINARY, "--scenario", "test.scn", "--port-file", "sim.port",
                      "--log", "sim.log", "--transcript", "transcript.bin"},
                     "/dev/null", "sim.out");
    ASSERT_GT(sim_pid_, 0);
    auto deadline = std::chrono::steady_clock::now() + kSimGuard;
    while (ReadFile("sim.port").empty()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no port: " << ReadFile("sim.out");
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    port_device_ = "rfc2217://127.0.0.1:" + std::to_string(std::stoi(ReadFile("sim.port")));
  }

  /// Runs the door with `extra` configuration lines after the node's own and
  /// `keys` as its standard input; returns its exit code (-1 when it had to
  /// be killed). The simulator, if any, is then given time to end, so its
  /// transcript is complete.
  int RunDoor(const std::string& extra = "", const std::string& keys = "",
              const std::function<void(pid_t)>& meanwhile = {}) {
    WriteConfig(extra);
    WriteFile("keys.in", keys);
    return RunTornelle({TORNELLE_BINARY}, "keys.in", "door.out", meanwhile);
  }

  /// The same, the door started with `process.args` after its name, as the
  /// user and under the limits `process` gives.
  int RunDoor(const std::string& extra, const std::string& keys, const DoorProcess& process) {
    WriteConfig(extra);
    WriteFile("keys.in", keys);
    std::vector<std::string> argv{TORNELLE_BINARY};
    argv.insert(argv.end(), process.args.begin(), process.args.end());
    return RunTornelle(argv, "keys.in", "door.out", {}, process);
  }

  /// Writes tn.cfg: the node's configuration, PORTDEVICE and `extra`.
  void WriteConfig(const std::string& extra = "") const {
    WriteFile("tn.cfg", node_config_ + "PORTDEVICE " + port_device_ + "\r\n" + extra);
  }

  /// Runs `argv` with standard input from `in` and output to `out` (names
  /// in the node directory, or device paths) as RunDoor runs the door, as
  /// the user and under the limits `process` gives (its args are not used).
  int RunTornelle(const std::vector<std::string>& argv, const std::string& in,
                  const std::string& out, const std::function<void(pid_t)>& meanwhile = {},
                  const DoorProcess& process = {}) {
    return AwaitDoor(Spawn(argv, in, out, &process), meanwhile);
  }

  /// Starts the door as RunDoor does, with the descriptors `in` and `out`
  /// as its standard input and output (and error); returns its pid.
  pid_t StartDoor(const std::string& extra, int in, int out) {
    WriteConfig(extra);
    return Spawn({TORNELLE_BINARY}, in, out);
  }

  /// Waits for the door that StartDoor started, calling `meanwhile` with its
  /// pid every few milliseconds; gives its exit code as RunDoor does.
  int AwaitDoor(pid_t door, const std::function<void(pid_t)>& meanwhile = {}) {
    if (door <= 0) {
      return -1;
    }
    int status = 0;
    if (!WaitFor(door, kDoorGuard, &status, meanwhile)) {
      kill(door, SIGKILL);
      waitpid(door, &status, 0);
      ADD_FAILURE() << "the door did not end within " << kDoorGuard.count() << " s";
      return -1;
    }
    StopSim();
    if (!WIFEXITED(status)) {
      ADD_FAILURE() << "the door ended by signal " << WTERMSIG(status);
      return -1;
    }
    return WEXITSTATUS(status);
  }

  /// The log's lines, each with its date and time cut out ("+ *TN* - ..."),
  /// so that they compare exactly; the header box is left out.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile("tn.log"));
    for (std::string line; std::getline(in, line, '\n');) {
      if (line.size() < 18 || line.compare(13, 5, " *TN*") != 0) {
        continue;
      }
      EXPECT_EQ(line[4], '-') << line;  // MM-DD HH:MM
      EXPECT_EQ(line[10], ':') << line;
      if (!line.empty() && line.back() == '\r') {
        line.pop_back();
      } else {
        ADD_FAILURE() << "log line without CR LF: " << line;
      }
      lines.push_back(line.substr(0, 2) + line.substr(14));
    }
    return lines;
  }

  /// The drop file as the board would read it back.
  ExitInfoRecord DropFile() const {
    std::string image = ReadFile("EXITINFO.BBS");
    ExitInfoRecord record;
    EXPECT_EQ(image.size(), ExitInfoRecord::kSize);
    if (image.size() >= ExitInfoRecord::kSize) {
      record.Load(image);
    }
    return record;
  }

  /// A duplicate-number record of the sample caller whose number field
  /// holds `number` (the door writes the digits alone; earlier versions
  /// wrote the number as shown).
  static std::string DuplicateRecord(const std::string& number, const std::string& date) {
    std::string record = number;
    record.resize(12, ' ');
    std::string name = SampleCaller().Image().substr(ExitInfoRecord::kUserName, 36);
    record += name + date + std::string("\x07\x00\x00\x00", 4);
    return record;
  }

  /// Today as MM-DD-YY, as duplicate-number records hold it.
  static std::string Today() {
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char text[16];
    strftime(text, sizeof text, "%m-%d-%y", &local);
    return text;
  }

  std::string Transcript() const { return ReadFile("transcript.bin"); }
  std::string SimLog() const { return ReadFile("sim.log"); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  void WriteFile(const std::string& name, const std::string& bytes) const {
    std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  std::string ReadFile(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }

  std::string port_device_ = "none";
  /// The configuration before PORTDEVICE; a test may change it.
  std::string node_config_ = kNodeConfig;

 private:
  // Starts `argv` in the node directory with stdin and stdout/stderr
  // redirected to the named files there, as `process` says.
  pid_t Spawn(const std::vector<std::string>& argv, const std::string& in, const std::string& out,
              const DoorProcess* process = nullptr) const {
    const auto where = [this](const std::string& name) {
      return name.starts_with("/") ? name : Path(name);
    };
    const int in_fd = open(where(in).c_str(), O_RDONLY | O_CLOEXEC);
    const int out_fd = open(where(out).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t pid = Spawn(argv, in_fd, out_fd, process);
    close(in_fd);
    close(out_fd);
    return pid;
  }

  // The same with descriptors; every other descriptor of the test is to be
  // close-on-exec, so the program holds no pipe end it should not.
  pid_t Spawn(const std::vector<std::string>& argv, int in_fd, int out_fd,
              const DoorProcess* process = nullptr) const {
    // Everything the child needs is ready before the fork: another thread
    // (a test's modem) may hold the allocator's lock at that moment.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) {
      args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid != 0) {
      return pid;
    }
    if (chdir(dir_.c_str()) != 0 || in_fd < 0 || out_fd < 0) {
      _exit(127);
    }
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    dup2(out_fd, 2);
    if (process != nullptr && !BecomeThe(*process)) {
      _exit(126);
    }
    setsid();  // no controlling terminal: the door sees none, as under a board
    execv(args[0], args.data());
    _exit(127);
  }

  // In the child: the limits, then the user; system calls only. A door
  // built with AddressSanitizer maps terabytes of shadow memory, so it runs
  // without a limit on its address space.
  static bool BecomeThe(const DoorProcess& process) {
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool kSanitized = true;
#elif defined(__has_feature)
    constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
    constexpr bool kSanitized = false;
#endif
    const rlim_t address_space = kSanitized ? RLIM_INFINITY : process.address_space_limit;
    for (auto [resource, limit] :
         {std::pair{RLIMIT_FSIZE, process.file_size_limit}, std::pair{RLIMIT_AS, address_space}}) {
      const rlimit both{limit, limit};
      if (limit != RLIM_INFINITY && setrlimit(resource, &both) != 0) {
        return false;
      }
    }
    return process.uid == 0 || (setgroups(process.groups.size(), process.groups.data()) == 0 &&
                                setgid(process.gid) == 0 && setuid(process.uid) == 0);
  }

  static bool WaitFor(pid_t pid, std::chrono::seconds guard, int* status,
                      const std::function<void(pid_t)>& meanwhile = {}) {
    auto deadline = std::chrono::steady_clock::now() + guard;
    while (std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid, status, WNOHANG) == pid) {
        return true;
      }
      if (meanwhile) {
        meanwhile(pid);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // The simulator ends by itself when the door lets go of the port; a
  // simulator that does not is stopped, and then killed.
  void StopSim() {
    if (sim_pid_ <= 0) {
      return;
    }
    int status = 0;
    if (!WaitFor(sim_pid_, kSimGuard, &status)) {
      ADD_FAILURE() << "the simulator did not end when the door did";
      kill(sim_pid_, SIGTERM);
      if (!WaitFor(sim_pid_, std::chrono::seconds(2), &status)) {
        kill(sim_pid_, SIGKILL);
        waitpid(sim_pid_, &status, 0);
      }
    }
    sim_pid_ = -1;
  }

  std::string dir_;
  pid_t sim_pid_ = -1;
};

}  // namespace tornelle

#endif  // TORNELLE_TESTS_END_TO_END_FIXTURE_TEST_H_
