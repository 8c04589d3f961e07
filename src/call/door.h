// The call driver: one run of the door for one caller, from the command line
// to the exit code.
#ifndef TORNELLE_CALL_DOOR_H_
#define TORNELLE_CALL_DOOR_H_

#include <string>
#include <vector>

#include "platform/platform.h"

namespace tornelle {

/// Runs the door with the program's arguments (without the program name)
/// and returns the exit code.
int RunDoor(Platform& platform, const std::vector<std::string>& args);

}  // namespace tornelle

#endif  // TORNELLE_CALL_DOOR_H_
