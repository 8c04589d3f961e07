/*
 * Repeats the question until the first character of the caller's line is Y or N; an empty line
 * counts as 0 and asks again.
 */
#include "phone/long_distance_question.h"

namespace tornelle {

char AskLongDistance(Dialogue& dialogue, const DoorConfig& config) {
  char answer = 0;
  while (answer != 'Y' && answer != 'N') {
    dialogue.SendBothAndDrain("\r\n\r\nWill I need to dial a 1- to call you from " +
                              config.YOURCITYST + "? <Y/N>");
    std::string line = dialogue.ReadLine();
    answer = line.empty() ? 0 : line.front();
  }
  return answer;
}

}  // namespace tornelle
