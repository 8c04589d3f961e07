// What every subcommand of tornelle-admin works with: the files and the
// clock of the platform, where its report and its complaints go, and how
// long it waits for a lock another program (a node of the board) holds.
// Complaints read "tornelle-admin: ..." on the error stream.
#ifndef TORNELLE_ADMIN_ADMIN_CONTEXT_H_
#define TORNELLE_ADMIN_ADMIN_CONTEXT_H_

#include <chrono>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/file_system.h"

namespace tornelle {

/// The exit codes: a question answered no (numbers find, badlist test)
/// shares 1 with a failure, and there every error is 2.
enum AdminExit : int { kAdminOk = 0, kAdminFailed = 1, kAdminUsage = 2 };

struct AdminContext {
  FileSystem& files;
  Clock& clock;
  std::ostream& out;
  std::ostream& err;
  /// How long a lock held by another program is waited for.
  std::chrono::milliseconds lock_wait{std::chrono::seconds(10)};
};

/// Writes "tornelle-admin: `text`" on the error stream; gives `code`.
int Complain(AdminContext& context, std::string_view text, int code);

}  // namespace tornelle

#endif  // TORNELLE_ADMIN_ADMIN_CONTEXT_H_
