#include "phone/long_distance.h"

#include <algorithm>

#include "phone/phone_digits.h"
#include "phone/phone_number.h"

namespace tornelle {
namespace {

// Where a number's area code lies for this board.
enum class Area {
  kOwn,        // the first AREACODE
  kNeighbour,  // a later AREACODE
  kOther,      // none of them, or the number has no area code
};

Area AreaOf(std::string_view number, const DoorConfig& config) {
  const std::string_view code = AreaCodeOf(number);
  if (code.empty()) {
    return Area::kOther;
  }
  if (code == OwnAreaCode(config)) {
    return Area::kOwn;
  }
  const bool neighbour = config.AreaCodes.size() > 1 &&
                         std::find(config.AreaCodes.begin() + 1, config.AreaCodes.end(), code) !=
                             config.AreaCodes.end();
  return neighbour ? Area::kNeighbour : Area::kOther;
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

bool IsLongDistance(std::string_view written, char answer) {
  return answer == 'Y' || DigitsOf(written).starts_with('1');
}

std::string DialDigits(std::string_view number, bool long_distance, const DoorConfig& config) {
  std::string dial = long_distance ? "1" : "";
  switch (AreaOf(number, config)) {
    case Area::kOwn:
      // The board's own area code: never dialled when the call is local.
      dial += !long_distance || config.StripAreaCode ? LocalPart(number) : number;
      break;
    case Area::kNeighbour:
      dial += !long_distance && config.StripAreaCode ? LocalPart(number) : number;
      break;
    case Area::kOther:
      dial += number;
      break;
  }
  return dial;
}

LongDistanceCalls LongDistanceCallsAt(const DoorConfig& config, const LocalTime& now) {
  const bool refused =
      config.LONGDISTANCE == "NOLDCALL" || (config.LdStartGiven && OutsideCallWindow(config, now));
  return refused ? LongDistanceCalls::kRefused : LongDistanceCalls::kMade;
}

bool IsLongDistanceCall(const Screening& call) {
  return IsLongDistance(call.SelectedNumber, call.LongDistanceAnswer);
}

Screening CleanDialString(const Screening& chosen, char answer, const DoorConfig& config) {
  Screening settled{chosen.SelectedNumber, "", answer};
  settled.DialString = DialDigits(ScreenedNumber(settled.SelectedNumber, config),
                                  IsLongDistanceCall(settled), config);
  return settled;
}

}  // namespace tornelle
