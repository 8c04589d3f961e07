// tornelle-admin log report: the outcomes of one or more activity logs
// (the log and the pieces rotated off it), counted per day or month.
#ifndef TORNELLE_ADMIN_LOG_COMMANDS_H_
#define TORNELLE_ADMIN_LOG_COMMANDS_H_

#include "admin/admin_context.h"
#include "admin/command_args.h"

namespace tornelle {

/// log report [--by day|month] [--since DATE] [--csv] FILE...: a bad
/// option value is a usage error (2), a log that cannot be read a failure
/// (1).
int LogReportCommand(AdminContext& context, const CommandArgs& args);

}  // namespace tornelle

#endif  // TORNELLE_ADMIN_LOG_COMMANDS_H_
