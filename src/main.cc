// tornelle: the call-back verification door. Builds the Linux platform and
// runs one verification; the exit code tells the board the outcome.
#include <string>
#include <vector>

#include "call/door.h"
#include "platform/linux/linux_platform.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  tornelle::LinuxPlatform linux_platform;
  return tornelle::RunDoor(linux_platform.platform(), args);
}
