// Moving bytes between a non-blocking descriptor and a driver's buffers:
// the common part of the serial device, the inherited line and the network
// port.
#ifndef TORNELLE_PLATFORM_LINUX_FD_STREAM_H_
#define TORNELLE_PLATFORM_LINUX_FD_STREAM_H_

#include "platform/model/receive_buffer.h"
#include "platform/model/transmit_buffer.h"

namespace tornelle {

enum class ReadOutcome {
  kOpen,   ///< the descriptor may deliver more later
  kEnded,  ///< end of file, hang-up or a hard error: nothing more will come
};

/// Reads what `fd` has ready into `in` (at least one chunk, then until the
/// buffer is full or the descriptor would block).
ReadOutcome ReadAvailable(int fd, ReceiveBuffer* in);

/// Writes what `out` holds to `fd` until the descriptor takes no more.
/// Returns false on a hard error (the far end is gone).
bool FlushToFd(int fd, TransmitBuffer* out);

/// FlushToFd for a pipe or socket whose reader may be gone: a write that
/// fails with EPIPE raises no SIGPIPE, so the door is not killed by it.
bool FlushToPipe(int fd, TransmitBuffer* out);

/// Sets or clears O_NONBLOCK; returns the previous file status flags, or -1.
int SetNonBlocking(int fd, bool on);

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_LINUX_FD_STREAM_H_
