/*
 * Builds one stamped line per event and passes it to the file, then the listener, then lines_.
 * Find reads lines_ back and relies on the layout Add writes: stamp, space, kind.
 */
#include "sim/event_log.h"

#include <cerrno>
#include <cstring>

namespace tornelle::sim {

EventLog::~EventLog() {
  if (file_ != nullptr) {
    std::fclose(file_);
  }
}

bool EventLog::OpenFile(const std::string& path, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  // The old file is closed only once the new one is open, so a failure leaves logging as it was.
  if (file_ != nullptr) {
    std::fclose(file_);
  }
  file_ = file;
  return true;
}

void EventLog::Add(MonoTime now, std::string_view kind, std::string_view detail) {
  long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - origin_).count();
  char stamp[32];
  // 3723042 ms becomes "3723.042": whole seconds, then the rest padded to three digits.
  std::snprintf(stamp, sizeof stamp, "%lld.%03lld ", ms / 1000, ms % 1000);
  std::string line = stamp;
  line += kind;
  if (!detail.empty()) {
    line += ' ';
    line += detail;
  }
  if (file_ != nullptr) {
    std::fprintf(file_, "%s\n", line.c_str());
    std::fflush(file_);
  }
  if (listener_) {
    listener_(line);
  }
  lines_.push_back(std::move(line));
}

std::vector<std::string> EventLog::Find(std::string_view kind) const {
  std::vector<std::string> found;
  for (const std::string& line : lines_) {
    size_t space = line.find(' ');
    std::string_view rest = std::string_view(line).substr(space + 1);
    if (rest.starts_with(kind) && (rest.size() == kind.size() || rest[kind.size()] == ' ')) {
      found.emplace_back(rest);
    }
  }
  return found;
}

}  // namespace tornelle::sim
