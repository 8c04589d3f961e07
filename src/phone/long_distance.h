// The long-distance decision: how the call-back number is dialled, and
// whether a long-distance call-back is allowed at this hour. The number is
// the one the screening settled (phone_number.h): seven or ten digits. The
// call is a long-distance call when the caller says the board must dial a 1
// to reach them, or wrote the number with that 1 ("1-415-555-1234"): the
// screening takes the 1 out of the number, not out of the call. The
// number's area code then decides what is dialled: the board's own code is
// dropped for a local call, a neighbouring code (a later AREACODE) may be.
// A long-distance call is dialled with the 1 in front, and refused while
// long-distance call-backs are not made: LONGDISTANCE is "NOLDCALL", or the
// call window of LDSTART and LDSTOP is shut at the moment of the call-back.
//
// Numbers dialled, N being the ten-digit number, P its area code, L its last
// seven digits, D whether the call is long distance and S the StripAreaCode
// switch:
//   P is the first AREACODE, not D         ->       L
//   P is the first AREACODE, D, S on       ->  "1" + L
//   P is the first AREACODE, D, S off      ->  "1" + N
//   P is another AREACODE,   not D, S on   ->       L
//   P is another AREACODE,   not D, S off  ->       N
//   P is another AREACODE,   D             ->  "1" + N
//   P is no AREACODE                       ->  N, after "1" when D
// A number of seven digits (on a board without an own area code) is
// dialled as it is, after "1" when D. An AREACODE that is not three digits
// matches no number.
#ifndef TORNELLE_PHONE_LONG_DISTANCE_H_
#define TORNELLE_PHONE_LONG_DISTANCE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "phone/screening.h"
#include "platform/clock.h"
#include "run/door_config.h"

namespace tornelle {

/// True when the call-back to the number the caller wrote as `written` is a
/// long-distance call: they answered 'Y', or wrote it with the
/// long-distance 1.
bool IsLongDistance(std::string_view written, char answer);
/// The digits the call-back dials for the normalised `number`, the
/// long-distance 1 included when `long_distance`.
std::string DialDigits(std::string_view number, bool long_distance, const DoorConfig& config);

/// Whether the board makes long-distance call-backs at a given moment.
enum class LongDistanceCalls { kMade, kRefused };
/// kRefused when LONGDISTANCE is "NOLDCALL", or when LDSTART is set and
/// `now` lies strictly between LDSTOP and LDSTART; kMade otherwise.
LongDistanceCalls LongDistanceCallsAt(const DoorConfig& config, const LocalTime& now);

/// IsLongDistance for the call's SelectedNumber and LongDistanceAnswer.
bool IsLongDistanceCall(const Screening& call);
/// The screening of `chosen` once the caller gave `answer` to the
/// long-distance question: its dial string DialDigits of the screened
/// number.
Screening CleanDialString(const Screening& chosen, char answer, const DoorConfig& config);

}  // namespace tornelle

#endif  // TORNELLE_PHONE_LONG_DISTANCE_H_
