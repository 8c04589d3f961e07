#include "phone/duplicate_record.h"

#include <algorithm>
#include <cstring>

#include "phone/phone_digits.h"
#include "phone/phone_number.h"
#include "support/date_text.h"

namespace tornelle {
namespace {

constexpr size_t kNameLength = 12;  // offsets inside the record
constexpr size_t kNameText = 13;
constexpr size_t kNameTextSize = 35;
constexpr size_t kDate = 48;
constexpr size_t kDateSize = 8;
constexpr size_t kUserRecordNumber = 56;
constexpr size_t kLastWord = 58;

uint16_t WordAt(std::string_view record, size_t offset) {
  return static_cast<uint16_t>(static_cast<uint8_t>(record[offset]) |
                               (static_cast<uint8_t>(record[offset + 1]) << 8));
}

}  // namespace

std::string DuplicatePhoneField(std::string_view number) {
  std::string field = DigitsOf(number).substr(0, kDuplicatePhoneSize);
  field.resize(kDuplicatePhoneSize, ' ');
  return field;
}

std::string MakeDuplicateRecord(std::string_view number, const ExitInfoRecord& drop,
                                const LocalTime& now) {
  const auto& bytes = drop.bytes();
  std::string record(kDuplicateRecordSize, '\0');
  record.replace(0, kDuplicatePhoneSize, DuplicatePhoneField(number));
  record[kNameLength] = static_cast<char>(bytes[ExitInfoRecord::kUserName]);
  for (size_t i = 0; i < kNameTextSize; ++i) {
    record[kNameText + i] = static_cast<char>(bytes[ExitInfoRecord::kUserName + 1 + i]);
  }
  record.replace(kDate, kDateSize, MonthDayShortYear(now));
  record[kUserRecordNumber] = static_cast<char>(bytes[ExitInfoRecord::kUserRecordNumber]);
  record[kUserRecordNumber + 1] = static_cast<char>(bytes[ExitInfoRecord::kUserRecordNumber + 1]);
  return record;
}

DuplicateRecordFields ReadDuplicateRecord(std::string_view record) {
  DuplicateRecordFields fields;
  fields.number = record.substr(0, kDuplicatePhoneSize);
  const size_t length = std::min<size_t>(static_cast<uint8_t>(record[kNameLength]), kNameTextSize);
  fields.name = record.substr(kNameText, length);
  fields.date = record.substr(kDate, kDateSize);
  fields.user_record = static_cast<int16_t>(WordAt(record, kUserRecordNumber));
  fields.last_word = WordAt(record, kLastWord);
  return fields;
}

// Stops at the first byte that rules the record out, so a record of another
// number costs a byte or two.
bool FieldHoldsNumber(const char* field, std::string_view number, std::string_view own_area_code) {
  if (number.empty()) {
    return false;
  }
  // A record of seven digits holds a number of the board's own area code.
  const bool own_area = !own_area_code.empty() && number.size() > own_area_code.size() &&
                        number.starts_with(own_area_code);
  const std::string_view local =
      own_area ? number.substr(own_area_code.size()) : std::string_view();
  // Most records begin with a digit, and most with another than the
  // number's first (or, written in seven digits, its local part's first);
  // a 1 may be the long-distance prefix.
  const char first = field[0];
  if (IsDigit(first) && first != '1' && first != number[0] &&
      (local.empty() || first != local[0])) {
    return false;
  }
  // Zeros (a hole in a sparse file, the gap behind a torn record) hold no
  // digit; seen at once, as they can make up most of a file.
  uint64_t head = 0;
  uint32_t tail = 0;
  std::memcpy(&head, field, sizeof head);
  std::memcpy(&tail, field + sizeof head, sizeof tail);
  if ((head | tail) == 0) {
    return false;
  }
  char digits[kDuplicatePhoneSize];
  size_t count = 0;
  for (size_t i = 0; i < kDuplicatePhoneSize; ++i) {
    if (IsDigit(field[i])) {
      digits[count++] = field[i];
    }
  }
  std::string_view held(digits, count);
  if (held.starts_with('1')) {
    held.remove_prefix(1);
  }
  if (held.empty()) {
    return false;
  }
  // Number text up to the last byte: perhaps a longer number, cut.
  const char last = field[kDuplicatePhoneSize - 1];
  const bool may_be_cut = IsDigit(last) || (IsNumberSeparator(last) && last != ' ');
  if (may_be_cut) {
    return number.starts_with(held) || (held.size() <= kLocalDigits && local.starts_with(held));
  }
  if (held.size() == kLocalDigits && !own_area_code.empty()) {
    return local == held;
  }
  return number == held;
}

bool RecordsHoldNumber(std::string_view records, std::string_view number,
                       std::string_view own_area_code) {
  for (size_t offset = 0; offset + kDuplicatePhoneSize <= records.size();
       offset += kDuplicateRecordSize) {
    if (FieldHoldsNumber(records.data() + offset, number, own_area_code)) {
      return true;
    }
  }
  return false;
}

uint64_t NextRecordOffset(uint64_t size) {
  return (size + kDuplicateRecordSize - 1) / kDuplicateRecordSize * kDuplicateRecordSize;
}

}  // namespace tornelle
