// The duplicate-number file: one 60-byte record for every remote caller who
// was validated by call-back, holding the number that was called, so that
// one phone number serves one caller. The file may be shared by several
// board nodes at once: the scan reads under a shared lock, and the append
// computes its record number and writes the whole record under an
// exclusive lock, so no two nodes write the same record and no record is
// ever torn.
//
// Record layout (little-endian words):
//   0  12  the number as the caller saw it, blank-padded or cut to 12
//   12  1  length byte of the caller's name (drop file UserName)
//   13 35  the name's whole text area, copied as it is
//   48  8  date of the call, MM-DD-YY
//   56  2  the caller's UserRecordNumber, copied unchanged
//   58  2  zero
//
// Record numbers are not limited to 16 bits: the scan reads every record and
// the append goes after the last one, however many there are. A file whose
// size is not a multiple of 60 ends in a torn record (written by something
// other than this program, or cut short by a crash); its bytes are kept as
// they are, it counts as a record of its own (its number field is compared
// when it holds all 12 bytes of it), and the append starts at the next
// 60-byte boundary behind it, so every record stays aligned and nothing
// already in the file is overwritten.
#ifndef TORNELLE_PHONE_DUPLICATE_FILE_H_
#define TORNELLE_PHONE_DUPLICATE_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "run/run.h"

namespace tornelle {

inline constexpr size_t kDuplicateRecordSize = 60;
inline constexpr size_t kDuplicatePhoneSize = 12;

/// The number field of a record: `number` blank-padded or cut to 12 bytes.
std::string DuplicatePhoneField(std::string_view number);
/// True when a record of `records` (whole 60-byte records, and possibly a
/// torn one at the end) holds `phone_field` in its first 12 bytes.
bool RecordsHoldPhone(std::string_view records, std::string_view phone_field);
/// Byte offset of the next record in a file of `size` bytes: the first
/// 60-byte boundary at or behind the end.
uint64_t NextRecordOffset(uint64_t size);

/// Opens (creating when missing) the USERDIR file and, for a remote caller,
/// ends the run with exit code 4 when SelectedNumber is recorded there. The
/// file stays open. When it can be neither opened nor created, the
/// open-failure ending (exit code 1). Does nothing without USERDIR.
void CheckDuplicateNumber(Run& run);
/// Fills the in-memory record for the caller from SelectedNumber, the drop
/// file and today's date.
void PrepareDuplicateRecord(Run& run);
/// Writes the prepared record behind the last record (remote callers only)
/// and closes the file. Opens the file itself when the check did not. A
/// failure is reported on the local screen and the run goes on. Does
/// nothing without USERDIR.
void AppendDuplicateRecord(Run& run);

}  // namespace tornelle

#endif  // TORNELLE_PHONE_DUPLICATE_FILE_H_
