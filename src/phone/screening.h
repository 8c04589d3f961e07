// What the screening settles about the call-back, as one value: the number
// the caller chose, the digits the call-back dials, and the caller's answer
// to the long-distance question. The phone menu's hand-over makes it (the
// number dialled as it was chosen), and the long-distance question settles
// it (CleanDialString in long_distance.h); until then the log names the
// caller at the number as chosen.
#ifndef TORNELLE_PHONE_SCREENING_H_
#define TORNELLE_PHONE_SCREENING_H_

#include <string>

namespace tornelle {

struct Screening {
  /// The number as the caller chose or typed it.
  std::string SelectedNumber;
  /// What the call-back dials.
  std::string DialString;
  /// 'Y' or 'N' once the caller answered the long-distance question; 0 before.
  char LongDistanceAnswer = 0;
};

}  // namespace tornelle

#endif  // TORNELLE_PHONE_SCREENING_H_
