// tornelle-admin: the sysop's program for the door's files. Builds the
// Linux files and clock and runs one subcommand; the exit code says how it
// went.
#include <signal.h>

#include <iostream>
#include <string>
#include <vector>

#include "admin/admin.h"
#include "platform/linux/clock_posix.h"
#include "platform/linux/file_system_posix.h"

int main(int argc, char** argv) {
  // A write beyond the file-size limit fails as on a full disk, and is
  // taken back the same way.
  signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  tornelle::PosixFileSystem files;
  tornelle::RealClock clock;
  tornelle::AdminContext context{files, clock, std::cout, std::cerr};
  return tornelle::RunAdmin(context, args);
}
