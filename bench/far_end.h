// The caller's end of the line for the benchmarks: the master side of a
// pseudo-terminal (the door opens the slave by its path, as a PORTDEVICE
// would name it) or a loopback RFC 2217 server that reports carrier and
// hands the data on. The far end reads what the door sends as fast as it
// can and writes what the caller types.
#ifndef TORNELLE_BENCH_FAR_END_H_
#define TORNELLE_BENCH_FAR_END_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/model/telnet_codec.h"

namespace tornelle::bench {

class FarEnd {
 public:
  using Steady = std::chrono::steady_clock;

  /// A pseudo-terminal pair; null when none can be opened.
  static std::unique_ptr<FarEnd> PseudoTerminal();
  /// A loopback RFC 2217 server on 127.0.0.1; null when it cannot listen.
  static std::unique_ptr<FarEnd> NetworkPort();
  /// 0 a pseudo-terminal, 1 a network port.
  static std::unique_ptr<FarEnd> OfKind(int kind);
  ~FarEnd();
  FarEnd(const FarEnd&) = delete;
  FarEnd& operator=(const FarEnd&) = delete;

  /// "pty" or "rfc2217", for the benchmark's label.
  const char* kind() const { return telnet_ ? "rfc2217" : "pty"; }
  /// The PORTDEVICE value the door opens.
  std::string device() const;
  /// The network port reports carrier; a pseudo-terminal cannot.
  bool ReportsCarrier() const { return telnet_; }

  /// Call before the door connects: accepts its connection in the
  /// background and reports carrier at once. Does nothing on a pty.
  void ExpectConnection();
  /// Waits until the door is connected (a pty is always); false on failure.
  bool Connected();

  /// Opens the transport raw, as the door's driver would, for the raw
  /// baselines: the slave of the pty, or a plain TCP connection to the
  /// server. Returns a blocking descriptor, or -1.
  int OpenRawSide();

  /// Throws away whatever waits at the far end.
  void Discard();
  /// Reads data bytes (Telnet commands and doubling removed) until `count`
  /// came or `limit` passed; returns how many came.
  size_t ReadData(size_t count, std::chrono::milliseconds limit);
  /// Reads until `text` has come, after what the last call matched; returns
  /// when its last byte came, or nothing when `limit` passed first.
  std::optional<Steady::time_point> Expect(std::string_view text, std::chrono::milliseconds limit);
  /// Writes the caller's bytes (doubling IAC on the network port).
  bool Send(const std::string& bytes);

 private:
  FarEnd() = default;
  void CloseConnection();
  int DataFd() const { return telnet_ ? connection_ : master_; }
  // One read into `pending_`, waiting until `deadline` for something to
  // come; false at the end of the line or when nothing came.
  bool ReadMore(Steady::time_point deadline);

  bool telnet_ = false;
  int master_ = -1;  // pty master
  std::string slave_path_;
  int listen_fd_ = -1;  // network port
  uint16_t port_ = 0;
  int connection_ = -1;
  std::thread accepter_;
  TelnetDecoder decoder_;
  std::string pending_;  // data read and not yet handed out
};

/// Reads `count` data bytes at the far end on a thread of its own, as fast
/// as it can, and notes when the last one came.
class FarEndReader {
 public:
  FarEndReader(FarEnd& far_end, size_t count);
  ~FarEndReader();
  /// Waits for the reader; returns how many bytes came.
  size_t Join();
  /// When the last byte came.
  std::chrono::steady_clock::time_point finished() const { return finished_; }

 private:
  std::thread thread_;
  size_t got_ = 0;
  std::chrono::steady_clock::time_point finished_;
};

}  // namespace tornelle::bench

#endif  // TORNELLE_BENCH_FAR_END_H_
