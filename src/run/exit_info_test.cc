/*
 * Checks the record's accessors against its raw bytes, both ways: named fields are read from a
 * fixture image, and setters are judged by the bytes they leave. The fixture is loaded anew
 * wherever a test needs an unchanged image, and records built by hand serve for other cases, such
 * as length bytes of 0 and 255. Some expected positions are plain numbers, so a changed offset
 * constant fails here too.
 */
#include "run/exit_info.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tornelle {
namespace {

std::string Fixture(const std::string& name) {
  // Binary mode keeps every byte as stored; in text mode some platforms would turn CR LF into LF
  // and shift the offsets behind it.
  std::ifstream in(std::string(TORNELLE_SOURCE_DIR) + "/tests/data/" + name, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

ExitInfoRecord FixtureRecord() {
  ExitInfoRecord record;
  std::string data = Fixture("exitinfo_record.bin");
  // Load needs kSize bytes to be there, so the size is checked first.
  EXPECT_EQ(data.size(), ExitInfoRecord::kSize);
  record.Load(data);
  return record;
}

TEST(ExitInfoRecordTest, ReadsEveryNamedFieldAtItsOffset) {
  ExitInfoRecord record = FixtureRecord();
  EXPECT_EQ(record.BaudRate(), 2400);
  EXPECT_EQ(record.UserName(), "John Smith");  // length byte 10, 'X' filler behind
  EXPECT_EQ(record.Password(), "SECRET");
  EXPECT_EQ(record.DataPhone(), "555-1234");
  EXPECT_EQ(record.HomePhone(), "555-9876");
  EXPECT_EQ(record.Flags(0), 0x01);
  EXPECT_EQ(record.Flags(1), 0x80);
  EXPECT_EQ(record.Flags(2), 0x00);
  EXPECT_EQ(record.Flags(3), 0xFF);
  EXPECT_EQ(record.SecurityLevel(), 10);
  EXPECT_EQ(record.TimeLimit(), 60);
  // The word is read as signed: 0xFFFE gives -2.
  EXPECT_EQ(record.UserRecordNumber(), -2);
  // Bytes that have no accessor must survive loading unchanged too.
  EXPECT_EQ(record.Image(), Fixture("exitinfo_record.bin"));
}

TEST(ExitInfoRecordTest, LengthByteAboveCapacityGivesTheWholeField) {
  // The fixture's Location length byte is 200 for a string[25].
  EXPECT_EQ(FixtureRecord().Location(), "Springfield, Anytown USA!");

  ExitInfoRecord record;
  record.bytes()[ExitInfoRecord::kUserName] = 5;
  for (int i = 1; i <= 35; ++i) {
    // The first character is 'B', since i starts at 1, behind the length byte; a read that began
    // at the length byte could not give "BCDEF".
    record.bytes()[ExitInfoRecord::kUserName + i] = 'A' + i % 26;
  }
  EXPECT_EQ(record.UserName(), "BCDEF");
  record.bytes()[ExitInfoRecord::kUserName] = 0;
  EXPECT_EQ(record.UserName(), "");
  record.bytes()[ExitInfoRecord::kUserName] = 255;
  EXPECT_EQ(record.UserName().size(), 35u);

  // Every string field stops at its own capacity, before the next field.
  struct Field {
    size_t offset;
    size_t capacity;
    std::string (ExitInfoRecord::*read)() const;
  };
  const Field fields[] = {{ExitInfoRecord::kUserName, 35, &ExitInfoRecord::UserName},
                          {ExitInfoRecord::kLocation, 25, &ExitInfoRecord::Location},
                          {ExitInfoRecord::kPassword, 15, &ExitInfoRecord::Password},
                          {ExitInfoRecord::kDataPhone, 12, &ExitInfoRecord::DataPhone},
                          {ExitInfoRecord::kHomePhone, 12, &ExitInfoRecord::HomePhone}};
  ExitInfoRecord full;
  // With '9' in every byte, a read past a field's capacity still finds a '9' and shows as a string
  // that is too long.
  full.bytes().fill('9');
  for (const Field& field : fields) {
    full.bytes()[field.offset] = 200;
    EXPECT_EQ((full.*field.read)(), std::string(field.capacity, '9')) << field.offset;
  }
}

TEST(ExitInfoRecordTest, WritesStringsPaddedCutAndCounted) {
  struct Case {
    std::string text;
    uint8_t length;
    std::string field;  // the 12 character bytes afterwards
  } cases[] = {
      {"555-1234", 8, "555-1234    "},
      {"", 0, "            "},
      {"123456789012", 12, "123456789012"},
      {"1-800-555-0199", 12, "1-800-555-01"},  // 15 characters: cut to 12
  };
  for (const Case& c : cases) {
    // A fresh record for each case still holds "555-1234", so the empty text has to blank out old
    // characters.
    ExitInfoRecord record = FixtureRecord();
    record.SetDataPhone(c.text);
    const auto& bytes = record.bytes();
    EXPECT_EQ(bytes[ExitInfoRecord::kDataPhone], c.length) << c.text;
    // Bytes 320 to 331 follow the length byte at 319; 332 is already the length byte of the home
    // phone.
    EXPECT_EQ(std::string(bytes.begin() + 320, bytes.begin() + 332), c.field) << c.text;
    EXPECT_EQ(record.DataPhone(), c.field.substr(0, c.length));
    // The neighbours are untouched.
    EXPECT_EQ(record.UserName(), "John Smith");
    EXPECT_EQ(record.HomePhone(), "555-9876");
  }
}

TEST(ExitInfoRecordTest, SettersChangeOnlyTheirOwnBytes) {
  struct Case {
    const char* what;
    void (*change)(ExitInfoRecord&);
    // The byte range a setter may change: flag set C is at 361 + 2 = 363, and a phone takes 13
    // bytes, the length byte and 12 characters.
    size_t first, count;
  } cases[] = {
      {"security level", [](ExitInfoRecord& r) { r.SetSecurityLevel(0x1234); }, 373, 2},
      {"time limit", [](ExitInfoRecord& r) { r.SetTimeLimit(0xBEEF); }, 435, 2},
      {"flags C", [](ExitInfoRecord& r) { r.SetFlags(2, 0x5A); }, 363, 1},
      {"data phone", [](ExitInfoRecord& r) { r.SetDataPhone("9"); }, 319, 13},
  };
  const ExitInfoRecord before = FixtureRecord();
  for (const Case& c : cases) {
    ExitInfoRecord after = before;
    c.change(after);
    for (size_t i = 0; i < ExitInfoRecord::kSize; ++i) {
      bool inside = i >= c.first && i < c.first + c.count;
      if (!inside) {
        EXPECT_EQ(after.bytes()[i], before.bytes()[i]) << c.what << " byte " << i;
      }
    }
  }
  ExitInfoRecord record;
  record.SetSecurityLevel(0x1234);
  EXPECT_EQ(record.bytes()[373], 0x34);  // little-endian
  EXPECT_EQ(record.bytes()[374], 0x12);
  EXPECT_EQ(record.SecurityLevel(), 0x1234);
}

}  // namespace
}  // namespace tornelle
