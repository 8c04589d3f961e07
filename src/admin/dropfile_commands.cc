/*
 * Builds, writes and prints the records behind the two dropfile commands. DropFileNew fills one
 * ExitInfoRecord through PutTexts, PutWords and PutFlags, each of which complains and stops at its
 * first bad value; Write runs only once all three have succeeded, so a usage error touches no
 * file. DropFileShow goes the other way, from a loaded record through the check in NotADropFile to
 * the listing. Both commands print with DropFileFields.
 */
#include "admin/dropfile_commands.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>

#include "admin/admin_text.h"
#include "admin/locked_file.h"
#include "dropfile/exit_info_file.h"
#include "dropfile/password_on_file.h"
#include "platform/model/cp437.h"

namespace tornelle {
namespace {

// A text field of the record: its option, offset, capacity and default.
struct TextField {
  const char* option;
  size_t offset;
  size_t capacity;
  const char* fallback;
};

// A row added here brings the option, its default and the length check in NotADropFile.
// DropFileFields keeps a list of its own and needs the new field as well.
constexpr TextField kTextFields[] = {
    {"name", ExitInfoRecord::kUserName, 35, "Test Caller"},
    {"location", ExitInfoRecord::kLocation, 25, "Testville"},
    {"password", ExitInfoRecord::kPassword, 15, "SECRET"},
    {"data-phone", ExitInfoRecord::kDataPhone, 12, "555-1234"},
    {"home-phone", ExitInfoRecord::kHomePhone, 12, "555-9876"},
};

// A word field: its option, offset, range and default.
struct WordField {
  const char* option;
  size_t offset;
  // Both bounds are allowed values. They must stay within 0 to 65535, since PutWords casts to 16
  // bits after the check.
  long lowest;
  long highest;
  long fallback;
};

constexpr WordField kWordFields[] = {
    {"baud", ExitInfoRecord::kBaudRate, 0, 65535, 2400},
    {"security", ExitInfoRecord::kSecurityLevel, 0, 65535, 10},
    {"time-limit", ExitInfoRecord::kTimeLimit, 0, 32767, 60},
    {"user-record", ExitInfoRecord::kUserRecordNumber, 0, 32767, 1},
};

// The whole text must be the number: from_chars skips no blanks and takes no plus sign, "12x"
// stops before the end, and a number too large for a long sets the error. A minus sign does parse,
// so the range is left to the caller.
std::optional<long> WholeNumber(const std::string& text) {
  long value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) {
    return std::nullopt;
  }
  return value;
}

// Puts the text fields into `record`; false after a complaint.
bool PutTexts(AdminContext& context, const CommandArgs& args, ExitInfoRecord* record) {
  for (const TextField& field : kTextFields) {
    // An option given without a value yields the empty text here, not the default.
    const std::string given = args.Value(field.option, field.fallback);
    const std::optional<std::string> bytes = Utf8ToCp437(given);
    const std::string heading = std::string("--") + field.option + " \"" + given + "\"";
    if (!bytes) {
      Complain(context, heading + " holds a character that code page 437 lacks", kAdminUsage);
      return false;
    }
    // Without the cast, a signed char would make the bytes from 128 up negative, and accented
    // letters would be refused as control characters.
    if (std::any_of(bytes->begin(), bytes->end(),
                    [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; })) {
      Complain(context, heading + " holds a control character", kAdminUsage);
      return false;
    }
    // Measured after the conversion: an accented letter that takes two bytes in UTF-8 takes one in
    // the record.
    if (bytes->size() > field.capacity) {
      Complain(context,
               heading + " has " + std::to_string(bytes->size()) + " characters; the field holds " +
                   std::to_string(field.capacity),
               kAdminUsage);
      return false;
    }
    record->SetString(field.offset, field.capacity, *bytes);
  }
  return true;
}

bool PutWords(AdminContext& context, const CommandArgs& args, ExitInfoRecord* record) {
  for (const WordField& field : kWordFields) {
    // Has tells an option left out, which takes the default, from one given without a value, whose
    // empty text is no number and ends in the complaint.
    const std::optional<long> value =
        args.Has(field.option) ? WholeNumber(args.Value(field.option)) : field.fallback;
    if (!value || *value < field.lowest || *value > field.highest) {
      Complain(context,
               std::string("--") + field.option + " \"" + args.Value(field.option) +
                   "\" is no whole number from " + std::to_string(field.lowest) + " to " +
                   std::to_string(field.highest),
               kAdminUsage);
      return false;
    }
    record->SetWord(field.offset, static_cast<uint16_t>(*value));
  }
  return true;
}

// --flags: four sets of eight 0 or 1, flag 1 first, between commas.
bool PutFlags(AdminContext& context, const CommandArgs& args, ExitInfoRecord* record) {
  const std::string given = args.Value("flags", "00000000,00000000,00000000,00000000");
  // Four sets of eight and three commas make 35 characters, with the commas at 8, 17 and 26. The
  // loop stops at the first wrong character.
  bool valid = given.size() == 35;
  for (size_t i = 0; valid && i < given.size(); ++i) {
    valid = i % 9 == 8 ? given[i] == ',' : given[i] == '0' || given[i] == '1';
  }
  if (!valid) {
    Complain(context,
             "--flags \"" + given +
                 "\" is not four sets of eight 0 or 1 between commas, flag 1 first "
                 "(such as 10000000,00000000,00000000,00000000)",
             kAdminUsage);
    return false;
  }
  for (int set = 0; set < kFlagSets; ++set) {
    uint8_t byte = 0;
    for (int flag = 0; flag < 8; ++flag) {
      // A set starts at 9 times its index, and its first character goes to the lowest bit:
      // "10100000" gives 1 + 4 = 5.
      if (given[static_cast<size_t>(set * 9 + flag)] == '1') {
        byte |= static_cast<uint8_t>(1u << flag);
      }
    }
    record->SetFlags(set, byte);
  }
  return true;
}

// The reverse of PutFlags, lowest bit first: 5 gives "10100000".
std::string FlagBits(uint8_t byte) {
  std::string bits;
  for (int flag = 0; flag < 8; ++flag) {
    bits += (byte >> flag) & 1 ? '1' : '0';
  }
  return bits;
}

// Why `record` is no drop file: a text field's length byte beyond its
// field, which no board writes (a text file read as one has letters there).
std::string NotADropFile(const ExitInfoRecord& record) {
  for (const TextField& field : kTextFields) {
    const uint8_t length = record.bytes()[field.offset];
    // An ASCII letter is 65 or more, beyond even the longest field's 35. A length equal to the
    // capacity is a full field and passes.
    if (length > field.capacity) {
      return std::string("the length byte of its ") + field.option + " is " +
             std::to_string(length) + ", beyond the field's " + std::to_string(field.capacity) +
             " characters";
    }
  }
  return "";
}

int Write(AdminContext& context, const std::string& name, const ExitInfoRecord& record,
          bool force) {
  FileSystem& files = context.files;
  const std::string resolved = files.Resolve(name);
  std::string error;
  if (files.KindOf(resolved) == FileKind::kMissing) {
    bool existed = false;
    if (!files.CreateWith(resolved, record.Image(), &existed, &error)) {
      return Complain(context, error + "; nothing written", kAdminFailed);
    }
    return kAdminOk;
  }
  if (!force) {
    return Complain(context, resolved + " exists; nothing changed (--force replaces it)",
                    kAdminFailed);
  }
  // With kFail, a file that vanished since the look above is not made anew here. Whichever of the
  // two steps fails has put its reason in `error`.
  std::unique_ptr<RecordFile> file =
      OpenLocked(context, resolved, LockKind::kExclusive, WhenMissing::kFail, &error);
  if (!file || !file->Replace(record.Image(), &error)) {
    return Complain(context, error + "; nothing changed", kAdminFailed);
  }
  return kAdminOk;
}

}  // namespace

// Only labels and numbers pass through the fixed buffer. The quoted texts are joined as strings,
// so their length cannot cut a line short.
std::string DropFileFields(const ExitInfoRecord& record) {
  char line[160];
  std::string text;
  const uint16_t baud = record.BaudRate();
  std::snprintf(line, sizeof line, "  %-15s %u (%s)\n", "baud rate", baud,
                baud == 0 ? "local mode: the caller is at the board's console" : "a remote caller");
  text += line;
  const std::pair<const char*, std::string> texts[] = {
      {"name", record.UserName()},        {"location", record.Location()},
      {"password", record.Password()},    {"data phone", record.DataPhone()},
      {"home phone", record.HomePhone()},
  };
  for (const auto& [label, value] : texts) {
    std::snprintf(line, sizeof line, "  %-15s ", label);
    text += line + InQuotes(value) + "\n";
  }
  text += "  flags           ";
  for (int set = 0; set < kFlagSets; ++set) {
    text += (set > 0 ? "," : "") + FlagBits(record.Flags(set));
  }
  text += " (sets A,B,C,D, flag 1 first)\n";
  std::snprintf(line, sizeof line, "  %-15s %u\n  %-15s %u\n  %-15s %d\n", "security level",
                record.SecurityLevel(), "time limit", record.TimeLimit(), "user record",
                record.UserRecordNumber());
  return text + line;
}

int DropFileNew(AdminContext& context, const CommandArgs& args) {
  ExitInfoRecord record;
  if (!PutTexts(context, args, &record) || !PutWords(context, args, &record) ||
      !PutFlags(context, args, &record)) {
    return kAdminUsage;
  }
  // front() needs at least one operand, which the caller has to ensure.
  const std::string& name = args.operands.front();
  const int code = Write(context, name, record, args.Has("force"));
  if (code == kAdminOk) {
    context.out << "Wrote the drop file " << name << ", " << ExitInfoRecord::kSize << " bytes:\n"
                << DropFileFields(record);
    // A trial of that refusal is a fair use; the sysop should know.
    if (PasswordIsBlank(record.Password())) {
      context.err << "tornelle-admin: " << name
                  << " holds no password: the door validates nobody with it and ends with exit "
                     "code 1\n";
    }
  }
  return code;
}

int DropFileShow(AdminContext& context, const CommandArgs& args) {
  FileSystem& files = context.files;
  const std::string& name = args.operands.front();
  const std::string resolved = files.Resolve(name);
  ExitInfoRecord record;
  std::string error;
  if (!LoadExitInfo(files, resolved, &record, &error)) {
    return Complain(context, error, kAdminFailed);
  }
  // Checked before anything is printed, so a file of another kind gives one complaint and no
  // listing.
  const std::string why = NotADropFile(record);
  if (!why.empty()) {
    return Complain(context, resolved + " is no drop file: " + why, kAdminFailed);
  }
  context.out << resolved << ", record 1 as the door reads it:\n" << DropFileFields(record);
  return kAdminOk;
}

}  // namespace tornelle
