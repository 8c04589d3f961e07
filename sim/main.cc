// tornelle-sim: a Hayes modem with a caller behind it, offered as an
// RFC 2217 network serial port on 127.0.0.1, for trying the door without a
// phone line. See docs/simulator.md.
//
//   tornelle-sim --scenario FILE [--port N] [--port-file PATH] [--log PATH]
//                [--transcript PATH] [--interactive]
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

struct Options {
  std::string scenario;
  int port = 0;
  std::string port_file;
  std::string log;
  std::string transcript;
  bool interactive = false;
};

constexpr char kUsage[] =
    "usage: tornelle-sim --scenario FILE [--port N] [--port-file PATH] [--log PATH]\n"
    "                    [--transcript PATH] [--interactive]\n";

bool ParseArgs(int argc, char** argv, Options* o, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](std::string* slot) {
      if (i + 1 >= argc) {
        *error = arg + " needs a value";
        return false;
      }
      *slot = argv[++i];
      return true;
    };
    if (arg == "--interactive") {
      o->interactive = true;
    } else if (arg == "--scenario") {
      if (!value(&o->scenario)) {
        return false;
      }
    } else if (arg == "--port-file") {
      if (!value(&o->port_file)) {
        return false;
      }
    } else if (arg == "--log") {
      if (!value(&o->log)) {
        return false;
      }
    } else if (arg == "--transcript") {
      if (!value(&o->transcript)) {
        return false;
      }
    } else if (arg == "--port") {
      std::string text;
      if (!value(&text)) {
        return false;
      }
      char* end = nullptr;
      long port = std::strtol(text.c_str(), &end, 10);
      if (text.empty() || *end != '\0' || port < 0 || port > 65535) {
        *error = "bad port \"" + text + "\"";
        return false;
      }
      o->port = static_cast<int>(port);
    } else {
      *error = "unknown argument \"" + arg + "\"";
      return false;
    }
  }
  if (o->scenario.empty()) {
    *error = "--scenario is required";
    return false;
  }
  return true;
}

// Written whole and then renamed, so a script never reads half a number.
bool WritePortFile(const std::string& path, uint16_t port, std::string* error) {
  std::string temporary = path + ".tmp";
  {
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

Rfc2217Server* g_server = nullptr;

void OnSignal(int) {
  if (g_server != nullptr) {
    g_server->Stop();
  }
}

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
    if (!isatty(0) || tcgetattr(0, &saved_) != 0) {
      return;
    }
    termios raw = saved_;
    raw.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~(IXON | ICRNL | INLCR);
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

void SetUpInteractive(Rfc2217Server& server, Caller& caller, EventLog& log) {
  caller.SetInteractive(true);
  caller.SetObserver([](std::string_view bytes) { WriteAll(1, Cp437StreamToUtf8(bytes)); });
  // The modem's doings appear between the door's text, as notes.
  log.SetListener([](const std::string& line) {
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

int Main(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseArgs(argc, argv, &options, &error)) {
    std::fprintf(stderr, "tornelle-sim: %s\n%s", error.c_str(), kUsage);
    return 2;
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
  Rfc2217Server server(sim.modem(), &log);
  // Set before the port is announced, so a script may stop us at once.
  g_server = &server;
  signal(SIGTERM, OnSignal);
  signal(SIGINT, OnSignal);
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
  std::fflush(stdout);

  bool served;
  {
    std::unique_ptr<RawTerminal> terminal;
    if (options.interactive) {
      terminal = std::make_unique<RawTerminal>();
      SetUpInteractive(server, caller, log);
    }
    served = server.Serve(&error);
  }
  log.Add(server.Now(), "END");
  g_server = nullptr;
  if (!options.transcript.empty()) {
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
