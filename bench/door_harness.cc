/*
 * Assembles a run from real Linux parts and takes it down in dependency order. The constructor
 * makes a directory for locks and log, picks the display, puts the keyboard on a silent pipe and
 * hands all of it to the Platform under the Run. OpenPort comes next, turning a thrown RunEnded
 * into false and its detail.
 */
#include "bench/door_harness.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "platform/linux/display_stream.h"
#include "port/line.h"
#include "run/ending.h"

namespace tornelle::bench {

DoorHarness::DoorHarness(const DoorOptions& options) {
  char dir[] = "/tmp/tornelle-bench-XXXXXX";
  // Without a directory of its own the harness shares /tmp, which the destructor recognises by
  // name and must not remove.
  lock_dir_ = mkdtemp(dir) ? dir : "/tmp";
  ports_ = std::make_unique<LinuxPortOpener>(&real_clock_, lock_dir_);
  Display* display = options.display;
  if (display == nullptr) {
    null_fd_ = open("/dev/null", O_WRONLY | O_CLOEXEC);
    own_display_ = std::make_unique<StreamDisplay>(null_fd_);
    display = own_display_.get();
  }
  // The write end stays open though unused: closing it would make the keyboard read end of file
  // instead of finding no key yet.
  if (pipe2(keys_, O_CLOEXEC | O_NONBLOCK) != 0) keys_[0] = keys_[1] = -1;
  keyboard_ = std::make_unique<StreamKeyboard>(keys_[0]);
  keyboard_watch_ = std::make_unique<PollRegistration>(&real_clock_, keyboard_.get());
  platform_ = std::make_unique<Platform>(
      Platform{real_clock_, files_, *ports_, *keyboard_, *display, system_, [] {}});
  run_ = std::make_unique<Run>(*platform_);
  DoorConfig& config = run_->Config;
  config.PORTDEVICE = options.device;
  config.USERTIMEOUT = options.user_timeout;
  config.LOGPATH = lock_dir_ + "/tornelle.log";
  if (options.direct) config.DISPLAY = "DIRECT";
  run_->ExitInfo.SetWord(ExitInfoRecord::kBaudRate, 19200);
  run_->line.SetRemoteCaller(true);
}

DoorHarness::~DoorHarness() {
  run_.reset();  // closes the port before the clock and opener go
  keyboard_watch_.reset();
  if (keys_[0] >= 0) close(keys_[0]);
  if (keys_[1] >= 0) close(keys_[1]);
  own_display_.reset();
  if (null_fd_ >= 0) close(null_fd_);
  std::error_code ignored;
  if (lock_dir_ != "/tmp") std::filesystem::remove_all(lock_dir_, ignored);
}

bool DoorHarness::OpenPort(std::string* error) {
  try {
    run_->line.OpenPort(platform_->ports, run_->Config.PORTDEVICE.value_or(""));
    return true;
  } catch (const RunEnded& ended) {
    *error = ended.detail();
    return false;
  }
}

}  // namespace tornelle::bench
