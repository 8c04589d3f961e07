// The transmit buffer every serial driver keeps, as a FOSSIL driver does:
// a ring of a few KiB that Transmit fills byte by byte and that the driver
// empties through non-blocking writes whenever the device takes more.
//
// Data bytes are refused once `capacity` bytes wait. Control bytes (the
// Telnet commands of a network port) are always taken, so a line setting or
// a DTR change is never lost behind a stalled connection; the ring grows for
// them when it must. The ring holds only as much memory as has waited at
// once: it starts small and grows up to the capacity.
#ifndef TORNELLE_PLATFORM_MODEL_TRANSMIT_BUFFER_H_
#define TORNELLE_PLATFORM_MODEL_TRANSMIT_BUFFER_H_

#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tornelle {

class TransmitBuffer {
 public:
  /// Writes up to `size` bytes somewhere; returns how many it took, or -1
  /// with errno set (EAGAIN/EWOULDBLOCK: the device takes nothing now).
  using Writer = std::function<ssize_t(const uint8_t* data, size_t size)>;
  /// Writes the `count` pieces in order, as writev() does; returns how many
  /// bytes it took, or -1 with errno set.
  using GatherWriter = std::function<ssize_t(const iovec* pieces, int count)>;

  static constexpr size_t kDefaultCapacity = 4096;

  explicit TransmitBuffer(size_t capacity = kDefaultCapacity);

  /// Appends `size` data bytes, all or none; false when they do not fit.
  bool Put(const uint8_t* data, size_t size);
  /// Appends one data byte; false when the buffer is full.
  bool Put(uint8_t byte) { return Put(&byte, 1); }
  /// Appends `size` data bytes, writing through when they do not fit: the
  /// waiting bytes and then these go to `write` together, in as few writes
  /// as it takes, until all of them went or the device takes no more; what
  /// is left of `data` is appended as far as there is room. Returns how many
  /// bytes of `data` were taken, written or appended. A write error other
  /// than "would block" sets `*failed` (errno kept) and appends nothing.
  /// Once the device took less than it was given, PutThrough only appends
  /// until RoomReported: a write tried again at once would find it full.
  size_t PutThrough(const uint8_t* data, size_t size, const GatherWriter& write, bool* failed);
  /// Appends control bytes, growing the ring past its capacity if needed.
  void PutControl(const uint8_t* data, size_t size);
  /// Hands waiting bytes to `write` until it takes no more or all are gone.
  /// Returns false on a write error other than "would block" (errno kept).
  bool Flush(const Writer& write);
  /// Throws away every waiting byte.
  void Clear();
  /// The device took less than it was given, and nothing has said since
  /// that it has room again.
  bool device_full() const { return device_full_; }
  /// A writer was turned away for want of room; it comes back once the
  /// device has room.
  void NoteRefused() { refused_ = true; }
  /// True while bytes wait or a refused writer waits: the device is worth
  /// watching for room.
  bool WantsRoom() const { return size_ > 0 || refused_; }
  /// A poll reported room: the next PutThrough writes again. True when a
  /// refused writer now comes back with its bytes, which then go out behind
  /// the waiting ones in one write, so the buffer need not be written first.
  bool RoomReported() {
    const bool writer_returns = refused_;
    refused_ = false;
    device_full_ = false;
    return writer_returns;
  }

  /// The number of bytes waiting.
  size_t size() const { return size_; }
  /// True when no byte waits.
  bool empty() const { return size_ == 0; }
  /// The number of data bytes Put still takes.
  size_t room() const { return size_ >= capacity_ ? 0 : capacity_ - size_; }

 private:
  void Append(const uint8_t* data, size_t size);
  void Consume(size_t count);
  void Grow(size_t needed);

  size_t capacity_;
  std::vector<uint8_t> ring_;  // grown as bytes wait
  size_t head_ = 0;  // index of the oldest waiting byte
  size_t size_ = 0;
  bool device_full_ = false;
  bool refused_ = false;  // a writer was turned away; no room was reported since
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_MODEL_TRANSMIT_BUFFER_H_
