// The question of the long-distance decision, apart from its rules
// (long_distance.h) because it talks to the caller through the line input.
#ifndef TORNELLE_PHONE_LONG_DISTANCE_QUESTION_H_
#define TORNELLE_PHONE_LONG_DISTANCE_QUESTION_H_

#include "run/door_config.h"
#include "terminal/dialogue.h"

namespace tornelle {

/// Asks whether a 1 must be dialled (from the board's YOURCITYST) until the
/// caller answers Y or N, and gives the answer.
char AskLongDistance(Dialogue& dialogue, const DoorConfig& config);

}  // namespace tornelle

#endif  // TORNELLE_PHONE_LONG_DISTANCE_QUESTION_H_
