// The display when stdout is not a terminal, or is one that cannot place the
// cursor: nothing is drawn, and every character the door shows locally goes
// to stdout as a byte stream, converted from code page 437 to UTF-8: the
// door's own text with its control codes as they are, text from outside the
// door with them as their glyphs, so that a caller never reaches the
// operator's terminal with a control sequence.
// Pieces are gathered and written when the door is about to wait (at every
// Present), so a reader at the other end of a pipe sees the output while
// the door waits, and a burst of output costs few writes.
//
// Local output is a view and never holds the run up: it is written only as
// far as the reader takes it without blocking (the descriptor, shared with
// the board, keeps its flags) and at most a bounded backlog waits. Once a
// piece does not fit, what follows is dropped too until the reader has
// taken the backlog; then a notice in the stream says how much is missing
// there. At the end of the run the reader gets a few seconds to take the
// rest. A reader that has gone gets nothing more.
#ifndef TORNELLE_PLATFORM_LINUX_DISPLAY_STREAM_H_
#define TORNELLE_PLATFORM_LINUX_DISPLAY_STREAM_H_

#include <chrono>
#include <optional>
#include <string>

#include "platform/display.h"
#include "platform/linux/clock_posix.h"
#include "platform/model/transmit_buffer.h"
#include "platform/pollable.h"

namespace tornelle {

class StreamDisplay : public Display, public Pollable {
 public:
  /// The most local output that waits for a slow reader.
  static constexpr size_t kBacklogLimit = 64 * 1024;
  /// How long the end of the run waits for a slow reader to take the rest,
  /// and for a reader that takes nothing more.
  static constexpr std::chrono::seconds kFinalWait{5};
  static constexpr std::chrono::seconds kFinalStall{1};

  /// What stands in the stream where `bytes` were dropped.
  static std::string DroppedNotice(size_t bytes);

  /// Writes to descriptor `fd` (stdout unless a test says otherwise);
  /// `clock` (may be null) wakes its waits when the reader takes more.
  explicit StreamDisplay(int fd = 1, RealClock* clock = nullptr);
  /// The end of the output: what waits gets kFinalWait (see Finish).
  ~StreamDisplay() override { Finish(kFinalWait); }
  StreamDisplay(const StreamDisplay&) = delete;
  StreamDisplay& operator=(const StreamDisplay&) = delete;

  bool IsTerminal() const override { return false; }
  /// Gathers the bytes as UTF-8 (written at the next Present, or once a
  /// good deal has gathered); a piece that does not fit the backlog is
  /// dropped.
  void Stream(std::string_view bytes) override;
  /// The same with every control code as its glyph.
  void StreamGlyphs(std::string_view bytes) override;
  /// Nothing to draw: writes what was gathered, as far as it goes now.
  void Present(const Screen&) override { Flush(); }
  void PresentNow(const Screen&) override { Flush(); }
  /// Nothing to hand over; what was gathered goes out before the child
  /// runs, and what is streamed while it runs goes out at once.
  void Suspend() override;
  void Resume() override { suspended_ = false; }

  /// Writes the backlog until the reader takes no more without blocking.
  void Flush();
  /// The end of the output: writes the backlog, waiting up to `wait` for a
  /// slow reader, and a second at most for one that takes nothing more;
  /// what it has not taken by then is dropped, and the notice of what was
  /// dropped gets a second more while the reader was still taking.
  void Finish(std::chrono::milliseconds wait);
  /// Bytes waiting for the reader.
  size_t backlog() const { return backlog_.size() + notice_.size() - notice_written_; }

  // Pollable: watched for room while a backlog waits.
  int PollFd() const override;
  short PollEvents() const override;
  void OnPolled(short revents) override;

 private:
  // Gathers text already in UTF-8, as Stream says.
  void Gather(std::string_view utf8);
  // Nothing waits for the reader.
  bool Idle() const { return backlog() == 0; }
  // The reader is gone: nothing more is written.
  void GiveUp();
  // One write of what the reader takes without blocking, as write() reports.
  ssize_t Write(const uint8_t* data, size_t size);
  // Flushes until the backlog is written, the reader is gone, `until`, or
  // the reader took nothing for kFinalStall; false in that last case.
  bool FlushUntil(std::chrono::steady_clock::time_point until);

  int fd_;
  bool takes_any_write_;  // a regular file or /dev/null
  TransmitBuffer backlog_{kBacklogLimit};
  size_t dropped_ = 0;  // bytes dropped since the backlog was last taken whole
  std::string notice_;  // the notice of the last gap, written before the backlog
  size_t notice_written_ = 0;
  bool gone_ = false;
  bool suspended_ = false;
  std::optional<PollRegistration> registration_;
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_LINUX_DISPLAY_STREAM_H_
