// A door on the real platform for the benchmarks: the monotonic clock, the
// POSIX file system, the Linux port opener, a local display the benchmark
// chooses (the plain stream into /dev/null, or curses on a terminal) and an
// operator's keyboard that stays silent. The run is a remote call at 19200
// bits per second with its port open on the far end's device.
#ifndef TORNELLE_BENCH_DOOR_HARNESS_H_
#define TORNELLE_BENCH_DOOR_HARNESS_H_

#include <chrono>
#include <memory>
#include <string>

#include "call/run.h"
#include "platform/linux/clock_posix.h"
#include "platform/linux/file_system_posix.h"
#include "platform/linux/keyboard_stream.h"
#include "platform/linux/port_opener_linux.h"
#include "platform/linux/system_posix.h"

namespace tornelle::bench {

struct DoorOptions {
  std::string device;          ///< PORTDEVICE
  float user_timeout = 300;    ///< USERTIMEOUT in seconds
  bool direct = false;         ///< DISPLAY DIRECT
  Display* display = nullptr;  ///< null: the plain stream into /dev/null
};

class DoorHarness {
 public:
  explicit DoorHarness(const DoorOptions& options);
  ~DoorHarness();
  DoorHarness(const DoorHarness&) = delete;
  DoorHarness& operator=(const DoorHarness&) = delete;

  /// Opens the port; false (with `error`) when it did not open.
  bool OpenPort(std::string* error);
  Run& run() { return *run_; }

 private:
  RealClock real_clock_;
  PosixFileSystem files_;
  std::string lock_dir_;
  std::unique_ptr<LinuxPortOpener> ports_;
  int null_fd_ = -1;
  std::unique_ptr<Display> own_display_;
  int keys_[2] = {-1, -1};  // a pipe nobody types into
  std::unique_ptr<StreamKeyboard> keyboard_;
  std::unique_ptr<PollRegistration> keyboard_watch_;
  PosixSystem system_;
  std::unique_ptr<Platform> platform_;
  std::unique_ptr<Run> run_;
};

}  // namespace tornelle::bench

#endif  // TORNELLE_BENCH_DOOR_HARNESS_H_
