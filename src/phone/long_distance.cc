/*
 * Turns the caller's number and the Y or N answer into the digits to dial, and decides whether
 * long distance is open at a given time. CleanDialString needs DialString and LongDistanceAnswer
 * set first. The 1 is added after cleaning, since "14165551234" would no longer begin with area
 * code 416.
 */
#include "phone/long_distance.h"

#include <algorithm>

namespace tornelle {
namespace {

constexpr size_t kAreaCodeSize = 3;
constexpr size_t kLocalNumberSize = 7;
constexpr size_t kShortestWithAreaCode = 10;

std::string LastSeven(const std::string& number) {
  // The min keeps the start from wrapping below zero: a number of five characters comes back
  // whole.
  return number.substr(number.size() - std::min(number.size(), kLocalNumberSize));
}

bool IsAreaCode(std::string_view number, std::string_view code) {
  return code.size() == kAreaCodeSize && number.starts_with(code);
}

// The hours in which long distance is refused: strictly between LDSTOP and
// LDSTART, both written as hours x 100 + minutes.
bool OutsideCallWindow(const DoorConfig& config, const LocalTime& now) {
  const int hhmm = now.hour * 100 + now.minute;
  // With LDSTOP 700 and LDSTART 2300, 12:00 gives 1200 and is refused, while 7:00 and 23:00
  // themselves are not.
  return config.LDSTOP < hhmm && hhmm < config.LDSTART;
}

}  // namespace

std::string CleanedNumber(std::string_view dial, char answer, const DoorConfig& config) {
  std::string number(dial);
  for (char separator : {'-', '(', ')'}) {
    std::erase(number, separator);
  }
  // The empty test also guards the front() below.
  if (number.size() < kShortestWithAreaCode || config.AreaCodes.empty()) {
    return number;
  }
  const bool local_call = answer == 'N';
  if (IsAreaCode(number, config.AreaCodes.front())) {
    // The board's own area code: never dialled when the call is local.
    return local_call || config.StripAreaCode ? LastSeven(number) : number;
  }
  for (size_t i = 1; i < config.AreaCodes.size(); ++i) {
    // The loop may run on after a cut: LastSeven leaves seven characters as they are.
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

LongDistanceCalls LongDistanceCallsAt(const DoorConfig& config, const LocalTime& now) {
  const bool refused =
      config.LONGDISTANCE == "NOLDCALL" || (config.LdStartGiven && OutsideCallWindow(config, now));
  return refused ? LongDistanceCalls::kRefused : LongDistanceCalls::kMade;
}

void CleanDialString(Run& run) {
  run.DialString = CleanedNumber(run.DialString, run.LongDistanceAnswer, run.Config);
}

}  // namespace tornelle
