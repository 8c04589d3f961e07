// Servers written by others (python3-serial's PortManager, ser2net), run
// as child processes for the tests that put them between the door and a
// modem: started with the default action for SIGTERM (a background job may
// have left it ignored) and ended with it; the first line they print is
// readable, as servers that pick their own port announce it.
#ifndef TORNELLE_TESTS_PEERS_PEER_PROCESS_TEST_H_
#define TORNELLE_TESTS_PEERS_PEER_PROCESS_TEST_H_

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/testing/loopback_listener.h"

namespace tornelle {

/// A server run as a child process, its standard output readable.
class PeerProcess {
 public:
  explicit PeerProcess(std::vector<std::string> argv) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      signal(SIGTERM, SIG_DFL);
      dup2(out[1], STDOUT_FILENO);
      int null = open("/dev/null", O_RDWR);
      dup2(null, STDIN_FILENO);
      std::vector<char*> args;
      args.reserve(argv.size());
      for (std::string& arg : argv) {
        args.push_back(arg.data());
      }
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(out[1]);
    stdout_ = out[0];
  }
  ~PeerProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (stdout_ >= 0) {
      close(stdout_);
    }
  }
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  /// The first line the server printed, waiting up to `limit`.
  std::string FirstLine(std::chrono::milliseconds limit) {
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd readable{stdout_, POLLIN, 0};
      if (poll(&readable, 1, 20) <= 0) {
        continue;
      }
      char c;
      if (read(stdout_, &c, 1) != 1 || c == '\n') {
        break;
      }
      line.push_back(c);
    }
    return line;
  }

 private:
  pid_t pid_ = -1;
  int stdout_ = -1;
};

}  // namespace tornelle

#endif  // TORNELLE_TESTS_PEERS_PEER_PROCESS_TEST_H_
