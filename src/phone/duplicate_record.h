// The records of the duplicate-number file and how a number is found in
// them. A record is 60 bytes (little-endian words):
//   0  12  the number's digits, left-aligned, blank-padded or cut to 12
//   12  1  length byte of the caller's name (drop file UserName)
//   13 35  the name's whole text area, copied as it is
//   48  8  date of the call, MM-DD-YY
//   56  2  the caller's UserRecordNumber, copied unchanged
//   58  2  zero
//
// Records written before the field held digits alone hold the number as
// the caller saw it ("217-555-1234"); they are read the same way. A number
// field matches a number when its digits are the number's digits. A field
// with number text up to its last byte may be a longer number cut short, so
// it matches every number whose digits begin with its own: no number gets
// past its record by being longer than the field.
#ifndef TORNELLE_PHONE_DUPLICATE_RECORD_H_
#define TORNELLE_PHONE_DUPLICATE_RECORD_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tornelle {

inline constexpr size_t kDuplicateRecordSize = 60;
inline constexpr size_t kDuplicatePhoneSize = 12;

/// The number field of a record: the digits of `number`, left-aligned and
/// blank-padded or cut to 12 bytes.
std::string DuplicatePhoneField(std::string_view number);
/// True when the 12 bytes at `field` hold the number whose digits are
/// `digits`.
bool FieldHoldsNumber(const char* field, std::string_view digits);
/// True when a record of `records` (whole 60-byte records, and possibly a
/// torn one at the end, compared when its number field is whole) holds the
/// number whose digits are `digits`.
bool RecordsHoldNumber(std::string_view records, std::string_view digits);
/// Byte offset of the next record in a file of `size` bytes: the first
/// 60-byte boundary at or behind the end.
uint64_t NextRecordOffset(uint64_t size);

}  // namespace tornelle

#endif  // TORNELLE_PHONE_DUPLICATE_RECORD_H_
