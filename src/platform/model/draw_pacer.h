// Paces a renderer: the door may ask for a draw after every character, but
// the terminal is written at most once per interval. A draw that is put
// off happens at the next request after the interval, or when forced.
#ifndef TORNELLE_PLATFORM_MODEL_DRAW_PACER_H_
#define TORNELLE_PLATFORM_MODEL_DRAW_PACER_H_

#include "platform/clock.h"

namespace tornelle {

class DrawPacer {
 public:
  /// Draws at most once per `interval`.
  explicit DrawPacer(MonoTime interval) : interval_(interval) {}

  /// True when a draw may happen at `now`: none yet, or the last was at
  /// least one interval ago.
  bool Due(MonoTime now) const { return !drawn_ || now - last_ >= interval_; }
  /// Records a draw made at `now`.
  void Drawn(MonoTime now) {
    drawn_ = true;
    last_ = now;
  }

 private:
  MonoTime interval_;
  MonoTime last_{0};
  bool drawn_ = false;
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_MODEL_DRAW_PACER_H_
