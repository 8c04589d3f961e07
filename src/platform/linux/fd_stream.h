// Moving bytes between a non-blocking descriptor and a driver's buffers:
// the common part of the serial device, the inherited line and the network
// port.
#ifndef TORNELLE_PLATFORM_LINUX_FD_STREAM_H_
#define TORNELLE_PLATFORM_LINUX_FD_STREAM_H_

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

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

/// Writes the leading bytes of `data` to `fd`, at most PIPE_BUF of them, and
/// only when poll() says the descriptor has room, so that the write does not
/// block although the descriptor stays blocking (its flags are shared with
/// the board and are never changed); a reader that has gone raises no
/// SIGPIPE. Returns how many were written, or -1 with errno set (EAGAIN when
/// the descriptor takes nothing now).
ssize_t WriteIfRoom(int fd, const uint8_t* data, size_t size);

/// Sets or clears O_NONBLOCK; returns the previous file status flags, or -1.
int SetNonBlocking(int fd, bool on);

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_LINUX_FD_STREAM_H_
