// tornelle-admin badlist: the bad-number list read line by line as the
// door reads it, a number tested against it, a number added as the door's
// voice lockout adds one, and the lines that refuse one number taken out
// again, the list written anew beside itself before it takes the old one's
// place (keeping owner, group and mode), so that it is whole or unchanged.
#ifndef TORNELLE_ADMIN_BADLIST_COMMANDS_H_
#define TORNELLE_ADMIN_BADLIST_COMMANDS_H_

#include "admin/admin_context.h"
#include "admin/command_args.h"

namespace tornelle {

/// badlist check FILE: each line, and how it refuses numbers.
int BadListCheck(AdminContext& context, const CommandArgs& args);
/// badlist test FILE NUMBER: the lines that refuse NUMBER, the door's
/// first; 0 when refused, 1 when not, 2 on any error.
int BadListTest(AdminContext& context, const CommandArgs& args);
/// badlist add FILE NUMBER: NUMBER as a line of its own at the end.
int BadListAdd(AdminContext& context, const CommandArgs& args);
/// badlist remove FILE NUMBER: the lines written as that very number (in
/// any form); 1 when there is none. Lines that refuse it among others (a
/// beginning such as 900) stay, and are named.
int BadListRemove(AdminContext& context, const CommandArgs& args);

}  // namespace tornelle

#endif  // TORNELLE_ADMIN_BADLIST_COMMANDS_H_
