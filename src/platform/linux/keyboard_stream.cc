/*
 * Turns the bytes of a descriptor into keys and hands out at most one per waiting pass. Peek, Read
 * and Ended all go through TryRelease, which fills released_ by way of ReadByte. Read empties it
 * and clears may_release_, which OnPolled sets again. Once ended_ is set, nothing more is read.
 */
#include "platform/linux/keyboard_stream.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

namespace tornelle {

std::optional<Key> StreamKeyboard::Peek() {
  TryRelease();
  return released_;
}

Key StreamKeyboard::Read() {
  TryRelease();
  if (!released_) {
    return Key{};
  }
  const Key key = *released_;
  released_.reset();
  may_release_ = false;
  return key;
}

bool StreamKeyboard::Ended() {
  TryRelease();
  return ended_ && !released_;
}

int StreamKeyboard::PollFd() const { return ended_ || released_ ? -1 : fd_; }

short StreamKeyboard::PollEvents() const { return POLLIN; }

void StreamKeyboard::OnPolled(short) { may_release_ = true; }

void StreamKeyboard::TryRelease() {
  if (released_ || !may_release_ || ended_) {
    return;
  }
  unsigned char byte;
  while (ReadByte(&byte)) {
    // The 0 may have come in an earlier call: have_zero_ outlives the loop, so 0 now and 72 later
    // still make Key{0, 72}.
    if (have_zero_) {
      have_zero_ = false;
      released_ = Key{0, byte};
      return;
    }
    if (byte == 0) {
      have_zero_ = true;
      continue;
    }
    released_ = Key{byte, 0};
    return;
  }
  if (ended_) {
    have_zero_ = false;  // a lone 0 at the end is no key
  }
}

// Reads one byte when one is there, without blocking and without changing
// the descriptor's flags (it is shared with the board).
bool StreamKeyboard::ReadByte(unsigned char* byte) {
  pollfd watched{fd_, POLLIN, 0};
  int ready;
  do {
    ready = poll(&watched, 1, 0);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) {
    return false;
  }
  if (watched.revents & POLLNVAL) {
    ended_ = true;
    return false;
  }
  ssize_t n;
  do {
    n = read(fd_, byte, 1);
  } while (n < 0 && errno == EINTR);
  if (n == 1) {
    return true;
  }
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    return false;
  }
  // End of file (n is 0) and the remaining read errors end the stream for good.
  ended_ = true;
  return false;
}

}  // namespace tornelle
