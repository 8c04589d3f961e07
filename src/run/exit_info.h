// ExitInfoRecord: the 476-byte image of record 1 of EXITINFO.BBS, the drop
// file the board writes before the door starts and reads back afterwards.
// It is held as raw bytes so that every byte the door does not interpret is
// written back as it was read; the named fields are read and written with
// explicit little-endian helpers.
#ifndef TORNELLE_RUN_EXIT_INFO_H_
#define TORNELLE_RUN_EXIT_INFO_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tornelle {

class ExitInfoRecord {
 public:
  static constexpr size_t kSize = 476;
  // Offsets of the fields the door uses.
  static constexpr size_t kBaudRate = 0;
  static constexpr size_t kUserName = 241;   // string[35]
  static constexpr size_t kLocation = 277;   // string[25]
  static constexpr size_t kPassword = 303;   // string[15]
  static constexpr size_t kDataPhone = 319;  // string[12]
  static constexpr size_t kHomePhone = 332;  // string[12]
  static constexpr size_t kFlags = 361;      // four bytes, sets A-D
  static constexpr size_t kSecurityLevel = 373;
  static constexpr size_t kTimeLimit = 435;
  static constexpr size_t kUserRecordNumber = 445;

  ExitInfoRecord() { bytes_.fill(0); }

  /// The raw image.
  const std::array<uint8_t, kSize>& bytes() const { return bytes_; }
  std::array<uint8_t, kSize>& bytes() { return bytes_; }
  /// Loads the image from the first kSize bytes of `data` (which must hold them).
  void Load(std::string_view data);
  /// The image as a byte string.
  std::string Image() const;

  uint16_t BaudRate() const { return Word(kBaudRate); }
  std::string UserName() const { return String(kUserName, 35); }
  std::string Location() const { return String(kLocation, 25); }
  std::string Password() const { return String(kPassword, 15); }
  std::string DataPhone() const { return String(kDataPhone, 12); }
  std::string HomePhone() const { return String(kHomePhone, 12); }
  /// Flag byte of set 0-3 (A-D).
  uint8_t Flags(int set) const { return bytes_[kFlags + set]; }
  uint16_t SecurityLevel() const { return Word(kSecurityLevel); }
  uint16_t TimeLimit() const { return Word(kTimeLimit); }
  int16_t UserRecordNumber() const { return static_cast<int16_t>(Word(kUserRecordNumber)); }

  void SetDataPhone(std::string_view number) { SetString(kDataPhone, 12, number); }
  void SetFlags(int set, uint8_t value) { bytes_[kFlags + set] = value; }
  void SetSecurityLevel(uint16_t value) { SetWord(kSecurityLevel, value); }
  void SetTimeLimit(uint16_t value) { SetWord(kTimeLimit, value); }

  /// Little-endian 16-bit word at `offset`.
  uint16_t Word(size_t offset) const;
  void SetWord(size_t offset, uint16_t value);
  /// A string[`capacity`] field: length byte, then `capacity` characters.
  /// Reading gives the first min(length, capacity) characters.
  std::string String(size_t offset, size_t capacity) const;
  /// Writing pads with blanks, cuts to `capacity`, sets the length byte.
  void SetString(size_t offset, size_t capacity, std::string_view text);

 private:
  std::array<uint8_t, kSize> bytes_;
};

}  // namespace tornelle

#endif  // TORNELLE_RUN_EXIT_INFO_H_
