// A pseudo-terminal pair for tests of the serial device driver: the driver
// opens the slave by its path, the test plays the far end on the master.
#ifndef TORNELLE_PLATFORM_TESTING_PSEUDO_TERMINAL_H_
#define TORNELLE_PLATFORM_TESTING_PSEUDO_TERMINAL_H_

#include <chrono>
#include <string>

namespace tornelle {

class PseudoTerminal {
 public:
  /// Opens a new pair; ok() says whether that worked.
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  /// True when the pair is open.
  bool ok() const { return master_ >= 0; }
  /// The master side's descriptor (non-blocking).
  int master() const { return master_; }
  /// The slave's device path, for the driver to open.
  const std::string& slave_path() const { return slave_path_; }

  /// Writes all of `bytes` to the master (the far end sends them).
  bool Send(const std::string& bytes);
  /// Reads from the master until `count` bytes came or `limit` passed.
  std::string Read(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5));
  /// Closes the master: the far end hangs up.
  void CloseMaster();

 private:
  int master_ = -1;
  std::string slave_path_;
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_TESTING_PSEUDO_TERMINAL_H_
