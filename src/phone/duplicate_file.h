// The duplicate-number file: one 60-byte record (duplicate_record.h) for
// every remote caller who was validated by call-back, holding the number
// that was called (the run's screened number, phone_number.h), so that one
// phone number serves one caller. The file may
// be shared by several board nodes at once. The check at screening reads it
// under a shared lock. At the moment a caller is validated the number is
// claimed: under an exclusive lock the file is read again, and the record is
// appended only when no other node recorded the number meanwhile, so two
// callers validating one number at once leave one record. A node never
// waits long for another's lock: a few seconds, with an eye on the caller's
// carrier, and then the run ends as for a file that cannot be opened.
//
// Record numbers are not limited to 16 bits: the scan reads every record and
// the append goes after the last one, however many there are. A file whose
// size is not a multiple of 60 ends in a torn record (written by something
// other than this program, or cut short by a crash); its bytes are kept as
// they are, it counts as a record of its own (its number field is compared
// when it holds all 12 bytes of it), and the append starts at the next
// 60-byte boundary behind it, so every record stays aligned and nothing
// already in the file is overwritten. An append is whole or absent; one
// for which there is no room ends the run, since a caller validated
// without a record leaves the number free for the next account.
#ifndef TORNELLE_PHONE_DUPLICATE_FILE_H_
#define TORNELLE_PHONE_DUPLICATE_FILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "phone/duplicate_record.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/system.h"
#include "port/line.h"
#include "run/door_config.h"
#include "run/exit_info.h"

namespace tornelle {

/// Writes `record` behind the last record of the file, which the caller
/// holds under the exclusive lock and found `size` bytes long, whole or not
/// at all (past a torn record, at the next 60-byte boundary).
bool AppendRecord(RecordFile& file, std::string_view record, uint64_t size, std::string* error);

/// The 60-byte record of the duplicate-number file, prepared in memory.
struct DuplicateNumberRecord {
  std::string Bytes = std::string(kDuplicateRecordSize, '\0');
};

/// What a wait for another node's lock looks at between its tries: the
/// caller's carrier on `line` and a stop asked for from `system`; it waits
/// on `clock`. The line also says whether the caller is a remote one, whose
/// number counts.
struct LockWait {
  Line& line;
  System& system;
  Clock& clock;
};

class NumberClaim;

/// The duplicate-number file as the duplicate check leaves it: open from the
/// check (USERDIR given) until the number is claimed or the run ends,
/// closed otherwise. The number is claimed through it.
class DuplicateFile {
 public:
  DuplicateFile() = default;
  explicit DuplicateFile(std::unique_ptr<RecordFile> file) : file_(std::move(file)) {}

  /// Claims the screened number of `selected` for the validated caller:
  /// under the exclusive lock the file is read again and `record` appended.
  /// A number another node recorded meanwhile ends the run with exit code 4,
  /// nothing written; a file that cannot be opened, locked in a few seconds,
  /// read or given the whole record (a full disk, the file-size limit) ends
  /// it with the open-failure ending (exit code 1), nothing written; a
  /// carrier lost while waiting for the lock, exit code 9. Without USERDIR or
  /// for a local caller nothing is recorded (the file is closed).
  [[nodiscard]] NumberClaim ClaimNumber(FileSystem& files, const DoorConfig& config,
                                        const std::string& selected,
                                        const DuplicateNumberRecord& record, const LockWait& wait);
  /// Closes the file.
  void Close() { file_.reset(); }
  bool IsOpen() const { return file_ != nullptr; }

 private:
  friend class NumberClaim;
  std::unique_ptr<RecordFile> file_;
};

/// Opens (creating when missing) `config`'s USERDIR file and, for a remote
/// caller, ends the run with exit code 4 when the screened number of
/// `selected` is recorded there. The file stays open in what it
/// gives. When it can be neither opened, read nor locked in a few seconds,
/// the open-failure ending (exit code 1); a carrier lost while waiting for
/// the lock, exit code 9. Gives a closed file without USERDIR.
DuplicateFile CheckDuplicateNumber(FileSystem& files, const DoorConfig& config,
                                   const std::string& selected, const LockWait& wait);
/// The record for the caller of the drop file `caller`, for the screened
/// `number`, with the date of `today`.
DuplicateNumberRecord PrepareDuplicateRecord(const std::string& number,
                                             const ExitInfoRecord& caller, const LocalTime& today);

/// A validated caller's number, recorded in the duplicate-number file and
/// held there under the exclusive lock until released, so that the record
/// can still be taken back if the rest of the validation fails.
class NumberClaim {
 public:
  NumberClaim(DuplicateFile& file, bool recorded, uint64_t size_before)
      : file_(file), recorded_(recorded), size_before_(size_before) {}
  NumberClaim(const NumberClaim&) = delete;
  NumberClaim& operator=(const NumberClaim&) = delete;
  /// Releases the lock and closes the file; the record stays.
  ~NumberClaim() { Release(); }
  /// The same, at once.
  void Release();
  /// Cuts the record off again, then releases. False, with the reason, when
  /// the cut failed (the record stays).
  bool Withdraw(std::string* error);

 private:
  DuplicateFile& file_;
  bool recorded_;
  uint64_t size_before_;
};

}  // namespace tornelle

#endif  // TORNELLE_PHONE_DUPLICATE_FILE_H_
