// The long-distance decision: how the call-back number is dialled, and
// whether a long-distance call-back is allowed at this hour. The dial
// string loses its separators and, for numbers in the board's own or a
// neighbouring area code, its area code; the call-back puts a 1 in front
// when the caller said one is needed, and refuses the call when the caller
// said so while long-distance call-backs are not made: LONGDISTANCE is
// "NOLDCALL", or the call window of LDSTART and LDSTOP is shut at the
// moment of the call-back.
//
// Numbers dialled, D being the cleaned number of at least 10 characters,
// P its first three, A the answer and S the StripAreaCode switch:
//   P is the first AREACODE, A = N         ->       last 7 of D
//   P is the first AREACODE, A = Y, S on   ->  "1" + last 7 of D
//   P is the first AREACODE, A = Y, S off  ->  "1" + D
//   P is another AREACODE,   A = N, S on   ->       last 7 of D
//   P is another AREACODE,   A = N, S off  ->       D
//   P is another AREACODE,   A = Y         ->  "1" + D
//   P is no AREACODE                       ->  D, after "1" when A = Y
// A cleaned number of fewer than 10 characters is never cut.
#ifndef TORNELLE_PHONE_LONG_DISTANCE_H_
#define TORNELLE_PHONE_LONG_DISTANCE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "run/run.h"

namespace tornelle {

/// `dial` without "-", "(" and ")", cut to its last seven characters where
/// the area-code rules say so for `answer` ('Y' or 'N').
std::string CleanedNumber(std::string_view dial, char answer, const DoorConfig& config);
/// The number the call-back dials: "1" in front of `dial_string` when the
/// caller answered 'Y'.
std::string WithLongDistanceOne(std::string_view dial_string, char answer);

/// Whether the board makes long-distance call-backs at a given moment.
enum class LongDistanceCalls { kMade, kRefused };
/// kRefused when LONGDISTANCE is "NOLDCALL", or when LDSTART is set and
/// `now` lies strictly between LDSTOP and LDSTART; kMade otherwise.
LongDistanceCalls LongDistanceCallsAt(const DoorConfig& config, const LocalTime& now);

/// Asks whether a 1 must be dialled until the caller answers Y or N; sets
/// and returns LongDistanceAnswer.
char AskLongDistance(Run& run);
/// Rewrites DialString by CleanedNumber for LongDistanceAnswer.
void CleanDialString(Run& run);

}  // namespace tornelle

#endif  // TORNELLE_PHONE_LONG_DISTANCE_H_
