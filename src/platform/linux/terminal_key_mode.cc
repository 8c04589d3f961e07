/*
 * Switches a terminal between two whole termios settings, the one read on entry and a changed copy
 * of it. File-level globals keep the first for one descriptor at a time, so that the exit hook can
 * restore it when no destructor has run.
 */
#include "platform/linux/terminal_key_mode.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tornelle {
namespace {

// The mode in force, put back at exit() when its owner was never destroyed.
int g_fd = -1;
termios g_saved;
bool g_exit_hook = false;

void RestoreAtExit() {
  if (g_fd >= 0) {
    tcsetattr(g_fd, TCSANOW, &g_saved);
    g_fd = -1;
  }
}

bool Apply(int fd, const termios& settings) {
  int result;
  do {
    result = tcsetattr(fd, TCSANOW, &settings);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

}  // namespace

std::unique_ptr<TerminalKeyMode> TerminalKeyMode::Enter(int fd) {
  termios saved;
  if (!isatty(fd) || tcgetattr(fd, &saved) != 0) {
    return nullptr;
  }
  termios keys = saved;
  // With ISIG off, Ctrl-C arrives as byte 3 instead of raising SIGINT.
  keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  keys.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | BRKINT | PARMRK);
  // A blocking read returns as soon as one byte is there, with no timeout.
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  if (!Apply(fd, keys)) {
    return nullptr;
  }
  g_fd = fd;
  g_saved = saved;
  // Registered once per process; if atexit fails, the next Enter tries again.
  if (!g_exit_hook) {
    g_exit_hook = atexit(RestoreAtExit) == 0;
  }
  return std::unique_ptr<TerminalKeyMode>(new TerminalKeyMode(fd, saved, keys));
}

TerminalKeyMode::TerminalKeyMode(int fd, const termios& saved, const termios& keys)
    : fd_(fd), saved_(saved), keys_(keys) {}

TerminalKeyMode::~TerminalKeyMode() {
  Suspend();
  // Disarms the exit hook, which would otherwise write to a descriptor number that may since be
  // reused.
  g_fd = -1;
}

void TerminalKeyMode::Suspend() {
  if (!suspended_) {
    Apply(fd_, saved_);
    suspended_ = true;
  }
}

void TerminalKeyMode::Resume() {
  if (suspended_) {
    Apply(fd_, keys_);
    suspended_ = false;
  }
}

}  // namespace tornelle
