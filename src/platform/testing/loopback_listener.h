// A TCP listener on 127.0.0.1, at a port the kernel picks, for tests that
// play the server a network serial port connects to.
#ifndef TORNELLE_PLATFORM_TESTING_LOOPBACK_LISTENER_H_
#define TORNELLE_PLATFORM_TESTING_LOOPBACK_LISTENER_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace tornelle {

struct LoopbackListener {
  int fd = -1;  ///< -1 when no listener could be made
  sockaddr_in address{};
  std::string port;
};

/// Listens with `backlog` (a full queue drops the next connection's SYN).
inline LoopbackListener ListenOnLoopback(int backlog) {
  LoopbackListener listener;
  listener.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  listener.address.sin_family = AF_INET;
  listener.address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof listener.address;
  auto* address = reinterpret_cast<sockaddr*>(&listener.address);
  if (listener.fd < 0 || bind(listener.fd, address, length) != 0 ||
      listen(listener.fd, backlog) != 0 || getsockname(listener.fd, address, &length) != 0) {
    return listener;
  }
  listener.port = std::to_string(ntohs(listener.address.sin_port));
  return listener;
}

/// A TCP port on 127.0.0.1 that nobody listens on right now ("" if none
/// could be had).
inline std::string FreeLoopbackPort() {
  const LoopbackListener listener = ListenOnLoopback(1);
  if (listener.fd >= 0) {
    close(listener.fd);
  }
  return listener.port;
}

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_TESTING_LOOPBACK_LISTENER_H_
