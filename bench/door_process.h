// The real `tornelle` program as a board starts it: in a node directory of
// its own, with its configuration and drop file, its port on the far end's
// line, no terminal (its local screen goes to /dev/null) and the operator's
// keyboard of OperatorKeyboard. The benchmarks play the caller at the far end
// and watch the process from outside.
#ifndef TORNELLE_BENCH_DOOR_PROCESS_H_
#define TORNELLE_BENCH_DOOR_PROCESS_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "bench/child_process.h"
#include "bench/far_end.h"
#include "bench/node_directory.h"
#include "bench/operator_keyboard.h"

namespace tornelle::bench {

/// The programs measured: TORNELLE_BENCH_DOOR and TORNELLE_BENCH_SIM when
/// set (to measure another build), else the ones built beside the benchmarks.
std::string DoorProgram();
std::string SimulatorProgram();

/// The drop file of the benchmarks' caller: John Smith, password SECRET,
/// data phone 555-1234 (the menu's first number), home phone 555-9876.
std::string CallerDropFile(uint16_t baud);

/// The number the caller picks with "1".
inline constexpr char kCallerNumber[] = "555-1234";
/// How the menu's prompt ends.
inline constexpr char kMenuPrompt[] = "<1,2,A,E>: ";
/// How the long-distance question ends.
inline constexpr char kLongDistancePrompt[] = "? <Y/N>";

class DoorProcess {
 public:
  using Steady = std::chrono::steady_clock;

  /// Starts the door on `far_end`'s line with the node's settings followed
  /// by `extra` (lines ended by CR LF), on processor `cpu` (-1: any); null
  /// with `error` on failure.
  static std::unique_ptr<DoorProcess> Start(FarEnd& far_end, const std::string& extra,
                                            std::string* error, int cpu = -1);
  /// Kills a door still running.
  ~DoorProcess();
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  ChildProcess& process() { return *process_; }
  FarEnd& far_end() { return far_end_; }
  const NodeDirectory& node() const { return node_; }

  /// Waits for `prompt`; returns when it came, or nothing after `limit`.
  std::optional<Steady::time_point> Await(const std::string& prompt,
                                          std::chrono::milliseconds limit);
  /// Types `key` as a caller would after a prompt: after a short pause, and
  /// again while the door throws it away with the input it purges before it
  /// reads a line, until the key's echo comes back. False when it never did.
  bool TypeKey(char key);
  /// Types `text`, then Enter; returns when Enter was sent.
  std::optional<Steady::time_point> Answer(const std::string& text);
  /// Waits for the door to end; its exit code, or -1 when it had to be killed.
  int Finish(std::chrono::milliseconds guard);

 private:
  explicit DoorProcess(FarEnd& far_end) : far_end_(far_end) {}

  FarEnd& far_end_;
  NodeDirectory node_;
  OperatorKeyboard keyboard_;
  std::unique_ptr<ChildProcess> process_;
};

/// The door ended with `expected`; else `error` says how it ended.
bool EndedWith(DoorProcess& door, int expected, std::string* error);

}  // namespace tornelle::bench

#endif  // TORNELLE_BENCH_DOOR_PROCESS_H_
