/*
 * Opens a file and polls for its lock until it is taken, the attempt fails outright, or the
 * context's waiting time is over. Each way out but the first returns null and drops the open file.
 */
#include "admin/locked_file.h"

#include <algorithm>
#include <sstream>

namespace tornelle {
namespace {

constexpr auto kRetry = std::chrono::milliseconds(100);

}  // namespace

std::unique_ptr<RecordFile> OpenLocked(AdminContext& context, const std::string& name,
                                       LockKind kind, WhenMissing missing, std::string* error) {
  FileSystem& files = context.files;
  std::unique_ptr<RecordFile> file = missing == WhenMissing::kCreate
                                         ? files.OpenRecordFile(name, error)
                                         : files.OpenForUpdate(name, error);
  if (!file) {
    return nullptr;
  }
  // The first attempt comes before any look at the deadline, so a waiting time of zero still tries
  // once.
  const MonoTime deadline = context.clock.Now() + context.lock_wait;
  for (;;) {
    const LockAttempt attempt =
        kind == LockKind::kShared ? file->TryLockShared(error) : file->TryLockExclusive(error);
    if (attempt == LockAttempt::kTaken) {
      return file;
    }
    if (attempt == LockAttempt::kFailed) {
      return nullptr;
    }
    if (context.clock.Now() >= deadline) {
      std::ostringstream waited;
      const double seconds = std::chrono::duration<double>(context.lock_wait).count();
      waited << seconds << (seconds == 1 ? " second" : " seconds");
      *error = name + " is locked by another program (a node of the board?); waited " +
               waited.str();
      return nullptr;
    }
    // Cut off at the deadline, so that the last attempt falls on it: a wait of 250 ms tries at
    // about 0, 100, 200 and 250 ms.
    context.clock.SleepUntil(std::min(deadline, context.clock.Now() + MonoTime(kRetry)));
  }
}

}  // namespace tornelle
