/*
 * Each Peek and Read first collects what the terminal holds, so a key can be taken before any
 * OnPolled reports it.
 */
#include "platform/linux/keyboard_queue.h"

#include <poll.h>

namespace tornelle {

std::optional<Key> QueuedKeyboard::Peek() {
  TakeArrivedKeys();
  if (keys_.empty()) {
    return std::nullopt;
  }
  return keys_.front();
}

Key QueuedKeyboard::Read() {
  TakeArrivedKeys();
  if (keys_.empty()) {
    return Key{};
  }
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

short QueuedKeyboard::PollEvents() const { return POLLIN; }

void QueuedKeyboard::OnPolled(short revents) {
  if (revents != 0) {
    TakeArrivedKeys();
  }
  // Checked after the taking, since both keyboards' TakeArrivedKeys does nothing once hung_up_ is
  // set.
  if ((revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    hung_up_ = true;
  }
}

}  // namespace tornelle
