// The board's shared files opened and locked as the door's nodes lock them
// (an open-file lock on the whole file): shared for a look, exclusive for a
// change. A lock another program holds is waited for, as long as the
// context says, and then the command gives up with nothing changed.
#ifndef TORNELLE_ADMIN_LOCKED_FILE_H_
#define TORNELLE_ADMIN_LOCKED_FILE_H_

#include <memory>
#include <string>

#include "admin/admin_context.h"

namespace tornelle {

enum class LockKind { kShared, kExclusive };
/// What becomes of a missing file.
enum class WhenMissing { kFail, kCreate };

/// The file `name`, open and locked; null with the reason in `error` (the
/// file missing, not a regular file, locked too long by another program).
std::unique_ptr<RecordFile> OpenLocked(AdminContext& context, const std::string& name,
                                       LockKind kind, WhenMissing missing, std::string* error);

/// The largest file a command reads whole.
inline constexpr uint64_t kMaxWholeFile = uint64_t{256} << 20;

}  // namespace tornelle

#endif  // TORNELLE_ADMIN_LOCKED_FILE_H_
