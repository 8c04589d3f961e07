// tornelle-sim: a Hayes modem with a caller behind it, offered as an
// RFC 2217 network serial port on 127.0.0.1, for trying the door without a
// phone line. See docs/simulator.md.
//
//   tornelle-sim --scenario FILE [--port N] [--port-file PATH] [--log PATH]
//                [--transcript PATH] [--interactive]
//   tornelle-sim --help | --version
#include <getopt.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "platform/model/cp437.h"
#include "sim/caller.h"
#include "sim/event_log.h"
#include "sim/modem.h"
#include "sim/rfc2217_server.h"
#include "sim/scenario.h"
#include "sim/simulation.h"

namespace tornelle::sim {
namespace {

constexpr char kDropKey = 0x1d;  // Ctrl-]

// An empty string means the option was not given; port 0 asks for any free port.
struct Options {
  std::string scenario;
  int port = 0;
  std::string port_file;
  std::string log;
  std::string transcript;
  bool interactive = false;
};

constexpr char kProgramName[] = "tornelle-sim";

constexpr char kUsage[] =
    "Usage: tornelle-sim --scenario FILE [--port N] [--port-file PATH] [--log PATH]\n"
    "                    [--transcript PATH] [--interactive]\n";

constexpr char kHelp[] =
    "A Hayes modem with a scripted caller behind it, offered as an RFC 2217\n"
    "network serial port on 127.0.0.1, for trying tornelle without a phone line.\n"
    "It serves one connection and ends when that connection closes.\n"
    "  --scenario FILE    the modem's settings and the caller's script (required)\n"
    "  --port N           the TCP port; 0 or none: any free port\n"
    "  --port-file PATH   write the port number to PATH once listening\n"
    "  --log PATH         the event log: what the modem and the caller did\n"
    "  --transcript PATH  at the end, everything the caller received\n"
    "  --interactive      you are the caller: keys go to the door, Ctrl-] hangs up\n"
    "  -h, --help         show this text\n"
    "  -V, --version      show the version and the licence\n";

constexpr char kLicence[] =
    "Copyright (c) 2026 The Tornelle developers.\n"
    "MIT licence: free to use, copy, change and pass on; there is NO WARRANTY.\n";

enum class Parsed { kRun, kHelp, kVersion, kBadOption, kError };

// The ids start at 256, above any character value, so they cannot clash with 'h', 'V' or the '?'
// that getopt_long returns for a wrong option.
enum OptionId { kScenario = 256, kPort, kPortFile, kLog, kTranscript, kInteractive };

constexpr option kLongOptions[] = {
    {"scenario", required_argument, nullptr, kScenario},
    {"port", required_argument, nullptr, kPort},
    {"port-file", required_argument, nullptr, kPortFile},
    {"log", required_argument, nullptr, kLog},
    {"transcript", required_argument, nullptr, kTranscript},
    {"interactive", no_argument, nullptr, kInteractive},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// Takes a decimal number from 0 to 65535 that fills the whole text: "80x" is refused because
// strtol stops at the x. Empty text needs its own check, since there the end pointer also stands
// on the closing null. On failure `port` is left alone.
bool ParsePort(const char* text, int* port) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || errno != 0 || value < 0 || value > 65535) {
    return false;
  }
  *port = static_cast<int>(value);
  return true;
}

// getopt_long tells a wrong option itself (kBadOption); other mistakes
// come back in `error`.
Parsed ParseArgs(int argc, char** argv, Options* o, std::string* error) {
  argv[0] = const_cast<char*>(kProgramName);  // glibc names us by argv[0]
  int option;
  while ((option = getopt_long(argc, argv, "hV", kLongOptions, nullptr)) != -1) {
    switch (option) {
      case 'h':
        return Parsed::kHelp;
      case 'V':
        return Parsed::kVersion;
      case kScenario:
        o->scenario = optarg;
        break;
      case kPort:
        if (!ParsePort(optarg, &o->port)) {
          *error = std::string("bad port \"") + optarg + "\"";
          return Parsed::kError;
        }
        break;
      case kPortFile:
        o->port_file = optarg;
        break;
      case kLog:
        o->log = optarg;
        break;
      case kTranscript:
        o->transcript = optarg;
        break;
      case kInteractive:
        o->interactive = true;
        break;
      default:
        return Parsed::kBadOption;
    }
  }
  // getopt_long moves operands behind the options, so whatever is left from optind on is an
  // operand, wherever it was typed.
  if (optind < argc) {
    *error = std::string("extra operand '") + argv[optind] + "'";
    return Parsed::kError;
  }
  // Checked after the loop, so --help and --version work without a scenario.
  if (o->scenario.empty()) {
    *error = "--scenario is required";
    return Parsed::kError;
  }
  return Parsed::kRun;
}

// Written whole and then renamed, so a script never reads half a number.
bool WritePortFile(const std::string& path, uint16_t port, std::string* error) {
  std::string temporary = path + ".tmp";
  {
    // The block closes the stream before the rename, so the number has left the stream's buffer
    // when the file gets its final name. The temporary file is in the same directory, as a rename
    // cannot cross file systems.
    std::ofstream out(temporary);
    out << port << "\n";
    if (!out) {
      *error = temporary + ": cannot be written";
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// A signal handler is passed nothing but the signal number, so it finds the server here. Main sets
// this before it installs the handlers and clears it after serving.
Rfc2217Server* g_server = nullptr;

void OnSignal(int) {
  if (g_server != nullptr) {
    g_server->Stop();
  }
}

// write may take fewer bytes than it is given, so the rest is offered again. An error ends the
// loop and the remaining bytes are dropped without a message.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n <= 0) {
      return;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// Keys go to the door one by one as typed; output is left as it is.
class RawTerminal {
 public:
  RawTerminal() {
    // When standard input is a pipe or a file, active_ stays false and the destructor has nothing
    // to restore.
    if (!isatty(0) || tcgetattr(0, &saved_) != 0) {
      return;
    }
    termios raw = saved_;
    // Without ICANON keys arrive before Enter is pressed, without ECHO the terminal does not show
    // them itself, and without ISIG Ctrl-C reaches the door as a byte instead of stopping the
    // simulator.
    raw.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
    // Enter stays a carriage return, and Ctrl-S and Ctrl-Q pass through as keys.
    raw.c_iflag &= ~(IXON | ICRNL | INLCR);
    // A read returns as soon as one byte is there, with no timer.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    active_ = tcsetattr(0, TCSANOW, &raw) == 0;
  }
  ~RawTerminal() {
    if (active_) {
      tcsetattr(0, TCSANOW, &saved_);
    }
  }

 private:
  termios saved_{};
  bool active_ = false;
};

// Must run before Serve, because the caller reads the interactive flag when a call comes up. The
// key handler keeps references to the server and the caller, so both must live as long as it can
// be called.
void SetUpInteractive(Rfc2217Server& server, Caller& caller, EventLog& log) {
  caller.SetInteractive(true);
  // The door's text goes to standard output and the notes to standard error, so the two can be
  // redirected apart.
  caller.SetObserver([](std::string_view bytes) { WriteAll(1, Cp437StreamToUtf8(bytes)); });
  // The modem's doings appear between the door's text, as notes.
  log.SetListener([](const std::string& line) {
    // Skips the time stamp, so that the kind is compared; the note itself shows the full line.
    size_t space = line.find(' ');
    std::string_view what = std::string_view(line).substr(space + 1);
    for (std::string_view kind : {"CARRIER", "DIAL", "DTE", "RESULT", "CLIENT", "DTR", "CALLER"}) {
      if (what.starts_with(kind)) {
        WriteAll(2, "\r\n[sim " + line + "]\r\n");
        return;
      }
    }
  });
  server.WatchFd(0, [&server, &caller](MonoTime now) {
    char keys[256];
    ssize_t n = read(0, keys, sizeof keys);
    if (n <= 0) {
      return false;
    }
    std::string_view typed(keys, static_cast<size_t>(n));
    // Keys before Ctrl-] are typed first and keys after it in the same read are discarded: "ab",
    // Ctrl-], "cd" sends "ab" and hangs up. Without a Ctrl-] the position is npos and substr takes
    // everything.
    size_t drop = typed.find(kDropKey);
    caller.Type(typed.substr(0, drop), now);
    if (drop != std::string_view::npos) {
      if (caller.online()) {
        caller.Drop(now);
      } else {
        server.Stop();  // a second Ctrl-] off line ends the simulator
      }
    }
    return true;
  });
}

// Returns 0 after a normal run, help or version; 2 for wrong arguments, a scenario that does not
// load or a log file that does not open; 1 when listening, writing the port file or serving fails.
int Main(int argc, char** argv) {
  Options options;
  std::string error;
  switch (ParseArgs(argc, argv, &options, &error)) {
    case Parsed::kHelp:
      std::printf("%s%s", kUsage, kHelp);
      return 0;
    case Parsed::kVersion:
      std::printf("tornelle-sim %s\n%s", TORNELLE_VERSION, kLicence);
      return 0;
    case Parsed::kError:
      std::fprintf(stderr, "%s: %s\n", kProgramName, error.c_str());
      // A wrong option has already been reported by getopt_long, so both cases need just the hint
      // below.
      [[fallthrough]];
    case Parsed::kBadOption:
      std::fprintf(stderr, "Try '%s --help' for more information.\n", kProgramName);
      return 2;
    case Parsed::kRun:
      break;
  }
  Scenario scenario;
  if (!LoadScenario(options.scenario, &scenario, &error)) {
    std::fprintf(stderr, "tornelle-sim: %s\n", error.c_str());
    return 2;
  }
  Simulation sim(std::move(scenario));
  EventLog& log = sim.log();
  if (!options.log.empty() && !log.OpenFile(options.log, &error)) {
    std::fprintf(stderr, "tornelle-sim: %s\n", error.c_str());
    return 2;
  }
  Caller& caller = sim.caller();
  // Declared after the simulation whose modem it uses, so it is destroyed first.
  Rfc2217Server server(sim.modem(), &log);
  // Set before the port is announced, so a script may stop us at once.
  g_server = &server;
  signal(SIGTERM, OnSignal);
  signal(SIGINT, OnSignal);
  // A write to a closed connection or pipe then returns an error instead of ending the process.
  signal(SIGPIPE, SIG_IGN);
  if (!server.Listen(static_cast<uint16_t>(options.port), &error)) {
    std::fprintf(stderr, "tornelle-sim: %s\n", error.c_str());
    return 1;
  }
  // The file first: whoever read the line may look for the file at once.
  if (!options.port_file.empty() && !WritePortFile(options.port_file, server.port(), &error)) {
    std::fprintf(stderr, "tornelle-sim: %s\n", error.c_str());
    return 1;
  }
  std::printf("listening on 127.0.0.1:%u\n", server.port());
  // Standard output is fully buffered when it goes to a pipe, and a script waiting for this line
  // would not get it before the program ended.
  std::fflush(stdout);

  bool served;
  {
    // Lives in its own block so that the terminal is back to normal before any closing error
    // message is printed.
    std::unique_ptr<RawTerminal> terminal;
    if (options.interactive) {
      terminal = std::make_unique<RawTerminal>();
      SetUpInteractive(server, caller, log);
    }
    served = server.Serve(&error);
  }
  log.Add(server.Now(), "END");
  // Cleared while the server still exists, so a signal that comes during the shutdown finds null.
  g_server = nullptr;
  if (!options.transcript.empty()) {
    // Written even when serving failed, as that result is looked at afterwards. Binary mode keeps
    // the bytes as the caller received them, without conversion to UTF-8.
    std::ofstream out(options.transcript, std::ios::binary);
    out << caller.transcript();
  }
  if (!served) {
    std::fprintf(stderr, "tornelle-sim: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace tornelle::sim

int main(int argc, char** argv) { return tornelle::sim::Main(argc, argv); }
