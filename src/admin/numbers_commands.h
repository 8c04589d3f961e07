// tornelle-admin numbers: the duplicate-number file read and mended as the
// door's nodes use it. A look takes the shared lock, a change the exclusive
// one, and a change is whole or absent: a record is added by one write at
// the end, and a removal writes the whole file anew, beside it, before it
// takes the old one's place (keeping owner, group and mode). Numbers are
// compared as the door compares them, so records in every form the door
// wrote are found. A file that ends in a torn record is said so, and the
// torn bytes are kept.
#ifndef TORNELLE_ADMIN_NUMBERS_COMMANDS_H_
#define TORNELLE_ADMIN_NUMBERS_COMMANDS_H_

#include "admin/admin_context.h"
#include "admin/command_args.h"

namespace tornelle {

/// numbers list FILE: every record.
int NumbersList(AdminContext& context, const CommandArgs& args);
/// numbers find FILE NUMBER: the records that hold NUMBER; 0 when there is
/// one, 1 when there is none, 2 on any error.
int NumbersFind(AdminContext& context, const CommandArgs& args);
/// numbers add FILE NUMBER NAME...: a record for NUMBER dated today, unless
/// the number is on file already (1); a missing file is created.
int NumbersAdd(AdminContext& context, const CommandArgs& args);
/// numbers remove FILE NUMBER: every record that holds NUMBER; 1 when none.
int NumbersRemove(AdminContext& context, const CommandArgs& args);

}  // namespace tornelle

#endif  // TORNELLE_ADMIN_NUMBERS_COMMANDS_H_
