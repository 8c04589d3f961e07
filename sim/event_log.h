// The simulator's record of what happened: every command line the door sent
// the modem, every DTR change and line-setting request, every dial outcome,
// carrier change and caller step, each stamped with the time since the
// simulation started. Tests read it line by line; the program writes it to
// the file named by --log. The line format is documented in docs/simulator.md.
#ifndef TORNELLE_SIM_EVENT_LOG_H_
#define TORNELLE_SIM_EVENT_LOG_H_

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace tornelle::sim {

class EventLog {
 public:
  /// `origin` is the time printed as 0.000.
  explicit EventLog(MonoTime origin = MonoTime(0)) : origin_(origin) {}
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;
  ~EventLog();

  /// Moves the time printed as 0.000.
  void SetOrigin(MonoTime origin) { origin_ = origin; }
  /// Also writes every line to the file at `path`, flushed line by line.
  /// Returns false and fills `error` when the file cannot be created.
  bool OpenFile(const std::string& path, std::string* error);
  /// Also hands every new line to `listener`.
  void SetListener(std::function<void(const std::string& line)> listener) {
    listener_ = std::move(listener);
  }
  /// Records "SECONDS KIND DETAIL" (DETAIL may be empty).
  void Add(MonoTime now, std::string_view kind, std::string_view detail = {});
  /// Every line recorded so far, without line ends.
  const std::vector<std::string>& lines() const { return lines_; }
  /// The lines whose kind is `kind`, each without its time stamp.
  std::vector<std::string> Find(std::string_view kind) const;

 private:
  MonoTime origin_;
  std::vector<std::string> lines_;
  std::FILE* file_ = nullptr;
  std::function<void(const std::string&)> listener_;
};

}  // namespace tornelle::sim

#endif  // TORNELLE_SIM_EVENT_LOG_H_
