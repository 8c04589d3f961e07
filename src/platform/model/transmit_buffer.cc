#include "platform/model/transmit_buffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tornelle {

namespace {

// The ring starts this small and doubles as bytes wait, up to the capacity:
// a buffer whose device keeps up never holds its capacity in memory.
constexpr size_t kSmallestRing = 256;

}  // namespace

TransmitBuffer::TransmitBuffer(size_t capacity) : capacity_(std::max<size_t>(capacity, 1)) {}

bool TransmitBuffer::Put(const uint8_t* data, size_t size) {
  if (size > room()) {
    return false;
  }
  Append(data, size);
  return true;
}

size_t TransmitBuffer::PutThrough(const uint8_t* data, size_t size, const GatherWriter& write,
                                  bool* failed) {
  size_t taken = 0;
  while (!device_full_ && size - taken > room()) {
    // The waiting bytes first, in their one or two pieces, then the new ones.
    iovec pieces[3];
    int count = 0;
    const size_t first = std::min(size_, ring_.size() - head_);
    if (first > 0) {
      pieces[count++] = {&ring_[head_], first};
    }
    if (size_ > first) {
      pieces[count++] = {ring_.data(), size_ - first};
    }
    pieces[count++] = {const_cast<uint8_t*>(data + taken), size - taken};
    const ssize_t wrote = write(pieces, count);
    if (wrote < 0 && errno == EINTR) {
      continue;
    }
    if (wrote < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      *failed = true;
      return taken;
    }
    if (wrote <= 0) {
      device_full_ = true;  // the device takes nothing now
      break;
    }
    const size_t offered = size_ + (size - taken);
    // The ring's bytes went first, so they are counted off first: with 8 waiting and 20 new, a
    // write of 10 empties the ring and takes 2 of data.
    const size_t from_ring = std::min(static_cast<size_t>(wrote), size_);
    Consume(from_ring);
    taken += static_cast<size_t>(wrote) - from_ring;
    device_full_ = static_cast<size_t>(wrote) < offered;
  }
  const size_t kept = std::min(size - taken, room());
  Append(data + taken, kept);
  return taken + kept;
}

void TransmitBuffer::PutControl(const uint8_t* data, size_t size) { Append(data, size); }

void TransmitBuffer::Append(const uint8_t* data, size_t size) {
  if (size == 0) {
    return;
  }
  if (size_ + size > ring_.size()) {
    Grow(size_ + size);
  }
  // At most two pieces: up to the end of the ring, then from its start.
  size_t tail = (head_ + size_) % ring_.size();
  while (size > 0) {
    size_t piece = std::min(size, ring_.size() - tail);
    std::memcpy(&ring_[tail], data, piece);
    data += piece;
    size -= piece;
    size_ += piece;
    tail = 0;
  }
}

void TransmitBuffer::Grow(size_t needed) {
  size_t size = std::max({needed, ring_.size() * 2, kSmallestRing});
  if (needed <= capacity_) {
    size = std::min(size, capacity_);  // data alone never needs more
  }
  std::vector<uint8_t> bigger(size);
  for (size_t i = 0; i < size_; ++i) {
    bigger[i] = ring_[(head_ + i) % ring_.size()];
  }
  ring_.swap(bigger);
  head_ = 0;
}

void TransmitBuffer::Consume(size_t count) {
  size_ -= count;
  // A ring not grown yet has no size to wrap round.
  head_ = size_ == 0 ? 0 : (head_ + count) % ring_.size();
}

bool TransmitBuffer::Flush(const Writer& write) {
  while (size_ > 0) {
    // The oldest bytes up to the end of the ring, in one piece.
    size_t chunk = std::min(size_, ring_.size() - head_);
    ssize_t taken = write(&ring_[head_], chunk);
    if (taken < 0) {
      if (errno == EINTR) {
        continue;
      }
      // errno is read before anything else can change it. On a hard error the flag goes false and
      // the waiting bytes stay.
      device_full_ = errno == EAGAIN || errno == EWOULDBLOCK;
      return device_full_;
    }
    if (taken == 0) {
      device_full_ = true;
      return true;
    }
    Consume(static_cast<size_t>(taken));
    if (static_cast<size_t>(taken) < chunk) {
      device_full_ = true;
      return true;
    }
  }
  device_full_ = false;
  return true;
}

void TransmitBuffer::Clear() {
  head_ = 0;
  size_ = 0;
}

}  // namespace tornelle
