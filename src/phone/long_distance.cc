#include "phone/long_distance.h"

#include <algorithm>

namespace tornelle {
namespace {

constexpr size_t kAreaCodeSize = 3;
constexpr size_t kLocalNumberSize = 7;
constexpr size_t kShortestWithAreaCode = 10;

std::string LastSeven(const std::string& number) {
  return number.substr(number.size() - std::min(number.size(), kLocalNumberSize));
}

bool IsAreaCode(std::string_view number, std::string_view code) {
  return code.size() == kAreaCodeSize && number.starts_with(code);
}

}  // namespace

std::string CleanedNumber(std::string_view dial, char answer, const DoorConfig& config) {
  std::string number(dial);
  for (char separator : {'-', '(', ')'}) {
    std::erase(number, separator);
  }
  if (number.size() < kShortestWithAreaCode || config.AreaCodes.empty()) {
    return number;
  }
  const bool local_call = answer == 'N';
  if (IsAreaCode(number, config.AreaCodes.front())) {
    // The board's own area code: never dialled when the call is local.
    return local_call || config.StripAreaCode ? LastSeven(number) : number;
  }
  for (size_t i = 1; i < config.AreaCodes.size(); ++i) {
    if (IsAreaCode(number, config.AreaCodes[i]) && local_call && config.StripAreaCode) {
      number = LastSeven(number);
    }
  }
  return number;
}

std::string WithLongDistanceOne(std::string_view dial_string, char answer) {
  std::string number = answer == 'Y' ? "1" : "";
  number += dial_string;
  return number;
}

bool OutsideCallWindow(int16_t ld_start, int16_t ld_stop, int hhmm) {
  return ld_stop < hhmm && hhmm < ld_start;
}

void CleanDialString(Run& run) {
  run.DialString = CleanedNumber(run.DialString, run.LongDistanceAnswer, run.Config);
}

void ApplyCallWindow(Run& run) {
  if (!run.Config.LdStartGiven) {
    return;
  }
  LocalTime now = run.Platform.clock.Local();
  if (OutsideCallWindow(run.Config.LDSTART, run.Config.LDSTOP, now.hour * 100 + now.minute)) {
    run.Config.LONGDISTANCE = "NOLDCALL";
  }
}

}  // namespace tornelle
