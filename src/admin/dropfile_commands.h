// tornelle-admin dropfile: a drop file made for a trial of the door, with
// every field a call needs, and a drop file shown as the door reads it.
#ifndef TORNELLE_ADMIN_DROPFILE_COMMANDS_H_
#define TORNELLE_ADMIN_DROPFILE_COMMANDS_H_

#include <string>

#include "admin/admin_context.h"
#include "admin/command_args.h"
#include "run/exit_info.h"

namespace tornelle {

/// dropfile new FILE [options]: writes a whole drop file, refusing one that
/// exists unless --force (then replaced whole, keeping owner, group and
/// mode). A value that does not fit its field is a usage error (2).
int DropFileNew(AdminContext& context, const CommandArgs& args);
/// dropfile show FILE: the fields the door reads and writes. A file that is
/// missing, too short or no drop file: 1.
int DropFileShow(AdminContext& context, const CommandArgs& args);

/// The fields of `record` as DropFileShow prints them, one a line.
std::string DropFileFields(const ExitInfoRecord& record);

}  // namespace tornelle

#endif  // TORNELLE_ADMIN_DROPFILE_COMMANDS_H_
