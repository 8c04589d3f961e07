// tornelle-admin: the sysop's program for the files of the door. One
// program with subcommands, a group and an action ("numbers find"), read
// the GNU way: options anywhere, --help and --version, a wrong word told on
// standard error as "tornelle-admin: ..." with the exit code 2. Each
// subcommand works through the door's own readers and writers of its files.
#ifndef TORNELLE_ADMIN_ADMIN_H_
#define TORNELLE_ADMIN_ADMIN_H_

#include <string>
#include <vector>

#include "admin/admin_context.h"

namespace tornelle {

/// Runs the subcommand `args` (without the program's name) names; gives the
/// exit code.
int RunAdmin(AdminContext& context, const std::vector<std::string>& args);
/// The text of --help.
std::string AdminUsage();

}  // namespace tornelle

#endif  // TORNELLE_ADMIN_ADMIN_H_
