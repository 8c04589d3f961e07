// The question of the long-distance decision, apart from its rules because
// it talks to the caller through the line input.
#include "phone/long_distance.h"
#include "port/line.h"
#include "terminal/dialogue.h"

namespace tornelle {

char AskLongDistance(Run& run) {
  char answer = 0;
  while (answer != 'Y' && answer != 'N') {
    run.dialogue.SendBoth("\r\n\r\nWill I need to dial a 1- to call you from " +
                          run.Config.YOURCITYST + "? <Y/N>");
    run.line.DrainOutput();
    std::string line = run.dialogue.ReadLine();
    answer = line.empty() ? 0 : line.front();
  }
  run.LongDistanceAnswer = answer;
  return answer;
}

}  // namespace tornelle
