/*
 * Picks the door's standard input from an environment variable; for "silent" it holds a pipe's
 * write end open without writing, so the reader meets no end of file.
 */
#include "bench/operator_keyboard.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace tornelle::bench {

const char* OperatorKeyboard::Kind() {
  const char* kind = std::getenv("TORNELLE_BENCH_KEYBOARD");
  return kind != nullptr && std::string(kind) == "silent" ? "silent" : "none";
}

OperatorKeyboard::OperatorKeyboard() {
  int ends[2];
  if (std::string(Kind()) == "silent" && pipe2(ends, O_CLOEXEC) == 0) {
    door_side_ = ends[0];
    our_side_ = ends[1];
  }
}

OperatorKeyboard::~OperatorKeyboard() {
  DoorStarted();
  if (our_side_ >= 0) {
    close(our_side_);
  }
}

void OperatorKeyboard::DoorStarted() {
  if (door_side_ >= 0) {
    close(door_side_);
  }
  // Lets the destructor call this again without a second close.
  door_side_ = -1;
}

}  // namespace tornelle::bench
