// When bytes handed to a serial line have reached its far end. At the
// line's rate every byte takes ten bit times (eight data bits, a start and
// a stop bit), and bytes wait behind those sent before them. A network
// serial port keeps this for the device behind its server, which it cannot
// ask: a relay applies a DTR change at once, whatever its device still has
// to send.
#ifndef TORNELLE_PLATFORM_MODEL_LINE_TIME_H_
#define TORNELLE_PLATFORM_MODEL_LINE_TIME_H_

#include <cstddef>

#include "platform/clock.h"

namespace tornelle {

class LineTime {
 public:
  /// The rate assumed until one is known: a common modem rate.
  static constexpr int kAssumedRate = 2400;

  /// The line's rate from now on; a rate that is not positive is ignored.
  void SetRate(int bits_per_second);
  int rate() const { return rate_; }
  /// How long `count` bytes take on the line.
  MonoTime TimeOf(size_t count) const;
  /// `count` bytes set out at `now`, behind those still on their way.
  void Send(size_t count, MonoTime now);
  /// `count` bytes have not even set out at `now`: the line is busy at
  /// least until they have gone.
  void NotYetSent(size_t count, MonoTime now);
  /// When the last byte sent so far has reached the far end.
  MonoTime free_at() const { return free_at_; }

 private:
  int rate_ = kAssumedRate;
  MonoTime free_at_{0};
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_MODEL_LINE_TIME_H_
