// The long-distance decision: how the call-back number is dialled, and
// whether a long-distance call-back is allowed at this hour. The dial
// string loses its separators and, for numbers in the board's own or a
// neighbouring area code, its area code; the call-back puts a 1 in front
// when the caller said one is needed, and refuses the call when the caller
// said so while LONGDISTANCE is "NOLDCALL" (from the configuration, or set
// here by the call window for the rest of the run).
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

#include "run/run.h"

namespace tornelle {

/// `dial` without "-", "(" and ")", cut to its last seven characters where
/// the area-code rules say so for `answer` ('Y' or 'N').
std::string CleanedNumber(std::string_view dial, char answer, const DoorConfig& config);
/// The number the call-back dials: "1" in front of `dial_string` when the
/// caller answered 'Y'.
std::string WithLongDistanceOne(std::string_view dial_string, char answer);
/// True when the time `hhmm` (hours x 100 + minutes) lies strictly between
/// `ld_stop` and `ld_start`, the hours in which long distance is refused.
bool OutsideCallWindow(int16_t ld_start, int16_t ld_stop, int hhmm);

/// Asks whether a 1 must be dialled until the caller answers Y or N; sets
/// and returns LongDistanceAnswer.
char AskLongDistance(Run& run);
/// Rewrites DialString by CleanedNumber for LongDistanceAnswer.
void CleanDialString(Run& run);
/// With LDSTART set: turns LONGDISTANCE to "NOLDCALL" when the platform
/// clock's time of day is outside the allowed hours.
void ApplyCallWindow(Run& run);

}  // namespace tornelle

#endif  // TORNELLE_PHONE_LONG_DISTANCE_H_
