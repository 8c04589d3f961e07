// The records of the duplicate-number file and how a number is found in
// them. A record is 60 bytes (little-endian words):
//   0  12  the number called (phone_number.h: ten digits, seven on a board
//          without an own area code), left-aligned, blank-padded to 12
//   12  1  length byte of the caller's name (drop file UserName)
//   13 35  the name's whole text area, copied as it is
//   48  8  date of the call, MM-DD-YY
//   56  2  the caller's UserRecordNumber, copied unchanged
//   58  2  zero
//
// Records written by earlier versions hold the number as the caller wrote
// it ("555-1234", "217-555-1234", digits of any length); a field is read
// as any written number is, so it holds the one number it stands for (a
// leading 1 dropped, seven digits in the board's own area code), and every
// form of a line matches every record of it. A field with number text up to
// its last byte may be a longer number cut short, so it holds every number
// that begins with it, read either way: no number gets past its record by
// having been longer than the field.
#ifndef TORNELLE_PHONE_DUPLICATE_RECORD_H_
#define TORNELLE_PHONE_DUPLICATE_RECORD_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "run/exit_info.h"

namespace tornelle {

inline constexpr size_t kDuplicateRecordSize = 60;
inline constexpr size_t kDuplicatePhoneSize = 12;

/// The number field of a record for the normalised `number`: its digits,
/// left-aligned and blank-padded or cut to 12 bytes.
std::string DuplicatePhoneField(std::string_view number);
/// The record of the caller of the drop file `drop`, validated at `now` on
/// the normalised `number`: the name's length byte and its whole text area
/// and the user record number copied from the drop file, the date as
/// MM-DD-YY.
std::string MakeDuplicateRecord(std::string_view number, const ExitInfoRecord& drop,
                                const LocalTime& now);

/// What a record holds.
struct DuplicateRecordFields {
  std::string number;       ///< the 12 bytes of the number field, as stored
  std::string name;         ///< the name's first min(length byte, 35) characters
  std::string date;         ///< the 8 bytes of the date, MM-DD-YY
  int16_t user_record = 0;  ///< the caller's UserRecordNumber
  uint16_t last_word = 0;   ///< zero in every record the door writes
};
/// The fields of the record at the start of `record`, which holds its 60
/// bytes.
DuplicateRecordFields ReadDuplicateRecord(std::string_view record);
/// True when the 12 bytes at `field` hold the normalised `number`, the
/// field read with `own_area_code` as the board's own.
bool FieldHoldsNumber(const char* field, std::string_view number, std::string_view own_area_code);
/// True when a record of `records` (whole 60-byte records, and possibly a
/// torn one at the end, compared when its number field is whole) holds the
/// normalised `number`.
bool RecordsHoldNumber(std::string_view records, std::string_view number,
                       std::string_view own_area_code);
/// Byte offset of the next record in a file of `size` bytes: the first
/// 60-byte boundary at or behind the end.
uint64_t NextRecordOffset(uint64_t size);

}  // namespace tornelle

#endif  // TORNELLE_PHONE_DUPLICATE_RECORD_H_
