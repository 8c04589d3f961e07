#include "phone/duplicate_record.h"

#include <cstring>

#include "phone/phone_digits.h"

namespace tornelle {

std::string DuplicatePhoneField(std::string_view number) {
  std::string field = DigitsOf(number).substr(0, kDuplicatePhoneSize);
  field.resize(kDuplicatePhoneSize, ' ');
  return field;
}

// Stops at the first digit that differs, so a record of another number
// costs a byte or two.
bool FieldHoldsNumber(const char* field, std::string_view digits) {
  // Most records begin with a digit, and most with another than the
  // number's first.
  if (IsDigit(field[0]) && !digits.empty() && field[0] != digits[0]) {
    return false;
  }
  // Zeros (a hole in a sparse file, the gap behind a torn record) hold no
  // digit; seen at once, as they can make up most of a file.
  uint64_t head = 0;
  uint32_t tail = 0;
  std::memcpy(&head, field, sizeof head);
  std::memcpy(&tail, field + sizeof head, sizeof tail);
  if ((head | tail) == 0) {
    return digits.empty();
  }
  size_t matched = 0;
  for (size_t i = 0; i < kDuplicatePhoneSize; ++i) {
    if (!IsDigit(field[i])) {
      continue;
    }
    if (matched == digits.size() || field[i] != digits[matched]) {
      return false;
    }
    ++matched;
  }
  // Number text up to the last byte: perhaps a longer number, cut.
  const char last = field[kDuplicatePhoneSize - 1];
  const bool may_be_cut =
      matched > 0 && (IsDigit(last) || (IsNumberSeparator(last) && last != ' '));
  return matched == digits.size() || may_be_cut;
}

bool RecordsHoldNumber(std::string_view records, std::string_view digits) {
  for (size_t offset = 0; offset + kDuplicatePhoneSize <= records.size();
       offset += kDuplicateRecordSize) {
    if (FieldHoldsNumber(records.data() + offset, digits)) {
      return true;
    }
  }
  return false;
}

uint64_t NextRecordOffset(uint64_t size) {
  return (size + kDuplicateRecordSize - 1) / kDuplicateRecordSize * kDuplicateRecordSize;
}

}  // namespace tornelle
