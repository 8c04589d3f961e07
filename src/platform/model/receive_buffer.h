// What a serial driver has read from its device and the door has not yet
// taken: Peek looks at the oldest byte, Receive takes it. Drivers stop
// reading once `kLimit` bytes wait, so the device's own flow control holds
// back a sender the door is not listening to.
#ifndef TORNELLE_PLATFORM_MODEL_RECEIVE_BUFFER_H_
#define TORNELLE_PLATFORM_MODEL_RECEIVE_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <deque>

namespace tornelle {

class ReceiveBuffer {
 public:
  static constexpr size_t kLimit = 16384;

  /// Appends received bytes.
  void Append(const uint8_t* data, size_t size) { bytes_.insert(bytes_.end(), data, data + size); }
  /// Appends one received byte.
  void Append(uint8_t byte) { bytes_.push_back(byte); }
  /// The oldest byte, left waiting, or -1 when none waits.
  int Peek() const { return bytes_.empty() ? -1 : bytes_.front(); }
  /// Takes the oldest byte, or -1 when none waits.
  int Take() {
    if (bytes_.empty()) {
      return -1;
    }
    int byte = bytes_.front();
    bytes_.pop_front();
    return byte;
  }
  /// Throws away every waiting byte.
  void Clear() { bytes_.clear(); }
  /// True when no byte waits.
  bool empty() const { return bytes_.empty(); }
  /// True when the driver should read no more for now.
  bool full() const { return bytes_.size() >= kLimit; }
  /// How many more bytes the driver may read now.
  size_t room() const { return full() ? 0 : kLimit - bytes_.size(); }

 private:
  std::deque<uint8_t> bytes_;
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_MODEL_RECEIVE_BUFFER_H_
