#include "platform/model/transmit_buffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tornelle {

TransmitBuffer::TransmitBuffer(size_t capacity)
    : capacity_(std::max<size_t>(capacity, 1)), ring_(capacity_) {}

bool TransmitBuffer::Put(const uint8_t* data, size_t size) {
  if (size > room()) {
    return false;
  }
  Append(data, size);
  return true;
}

void TransmitBuffer::PutControl(const uint8_t* data, size_t size) {
  if (size_ + size > ring_.size()) {
    Grow(size_ + size);
  }
  Append(data, size);
}

void TransmitBuffer::Append(const uint8_t* data, size_t size) {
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
  std::vector<uint8_t> bigger(std::max(needed, ring_.size() * 2));
  for (size_t i = 0; i < size_; ++i) {
    bigger[i] = ring_[(head_ + i) % ring_.size()];
  }
  ring_.swap(bigger);
  head_ = 0;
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
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    if (taken == 0) {
      return true;
    }
    head_ = (head_ + static_cast<size_t>(taken)) % ring_.size();
    size_ -= static_cast<size_t>(taken);
    if (static_cast<size_t>(taken) < chunk) {
      return true;  // the device is full
    }
  }
  head_ = 0;
  return true;
}

void TransmitBuffer::Clear() {
  head_ = 0;
  size_ = 0;
}

}  // namespace tornelle
