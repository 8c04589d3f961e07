/*
 * Lists, searches, extends and thins the duplicate-number file, working on a copy read whole under
 * the file's lock. Find, add and remove first turn the number operand into the node's own form,
 * then cut the copy into records and put each to HoldsNumber. The commands that only look let the
 * file go once it is in memory; those that change it keep it open through the write, so that the
 * search and the change see the same file. The records are views into that copy, which must
 * outlive them.
 */
#include "admin/numbers_commands.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

#include "admin/admin_text.h"
#include "admin/locked_file.h"
#include "admin/node_settings.h"
#include "phone/duplicate_file.h"
#include "phone/duplicate_record.h"
#include "phone/phone_digits.h"
#include "platform/model/cp437.h"

namespace tornelle {
namespace {

// The columns are those of the format in RecordLine, 6, 12, 8 and 4 wide with two spaces between;
// change both together.
constexpr char kHeading[] = "record  number        date      user  name\n";

// The file's records in their order, 60 bytes each but the torn one that
// may end the file.
std::vector<std::string_view> RecordsOf(std::string_view contents) {
  std::vector<std::string_view> records;
  for (size_t at = 0; at < contents.size(); at += kDuplicateRecordSize) {
    // substr stops at the end of the contents, so 130 bytes give views of 60, 60 and 10 bytes; an
    // empty file gives none.
    records.push_back(contents.substr(at, kDuplicateRecordSize));
  }
  return records;
}

// As the door compares: the record read on this node holds the number.
bool HoldsNumber(std::string_view record, const std::string& number, const NodeSettings& settings) {
  // Asked for one record at a time, so that the commands know the index of a hit and can drop just
  // that record.
  return RecordsHoldNumber(record, number, settings.own_area_code);
}

// One line of the table for record `index` (counted from 1).
std::string RecordLine(size_t index, std::string_view record) {
  // Names and torn numbers are appended after the formatting, so their length is not bound by this
  // buffer.
  char line[96];
  // A torn record is not split into fields. Its line shows what is left of the number, which may
  // be shorter than the number field.
  if (record.size() < kDuplicateRecordSize) {
    std::snprintf(line, sizeof line, "%6zu  (a torn record: %zu of %zu bytes, number ", index,
                  record.size(), kDuplicateRecordSize);
    return line + InQuotes(record.substr(0, kDuplicatePhoneSize)) + ")\n";
  }
  const DuplicateRecordFields fields = ReadDuplicateRecord(record);
  std::string number = fields.number;
  // In a field of spaces only, find_last_not_of gives npos, and npos + 1 is 0, so the whole text
  // goes.
  number.erase(number.find_last_not_of(' ') + 1);
  // True for a text with nothing left in it and for one of zero bytes only.
  const bool empty = number.find_first_not_of('\0') == std::string::npos;
  std::snprintf(line, sizeof line, "%6zu  %-12s  %-8s  %4d  ", index,
                empty ? "(none)" : Shown(number).c_str(), Shown(fields.date).c_str(),
                fields.user_record);
  return line + Shown(fields.name) + "\n";
}

// A torn record at the end is kept; the sysop should know it is there.
void TellTornTail(AdminContext& context, const std::string& name, std::string_view contents) {
  // With 130 bytes the remainder is 10, and the torn record starts at byte 120.
  const size_t torn = contents.size() % kDuplicateRecordSize;
  if (torn != 0) {
    context.err << "tornelle-admin: " << name << " ends in a torn record of " << torn
                << " bytes (from byte " << contents.size() - torn
                << "), written by another program or cut short by a crash; it is kept as it "
                   "is\n";
  }
}

// A file opened, locked as `kind` says, and read whole; false with the
// reason in `error`.
struct Opened {
  // Holds the file open under its lock; the contents below are a copy and stay valid after it is
  // reset.
  std::unique_ptr<RecordFile> file;
  std::string contents;
};
bool OpenAndRead(AdminContext& context, const std::string& name, LockKind kind, WhenMissing missing,
                 Opened* opened, std::string* error) {
  opened->file = OpenLocked(context, name, kind, missing, error);
  // Read only once the lock is held, so that the copy cannot predate a change made while waiting
  // for it. Without a file the reason in error is the one OpenLocked gave.
  return opened->file && opened->file->ReadAll(kMaxWholeFile, &opened->contents, error);
}

// The number operand, and the number it stands for on the node: kAdminOk,
// or the exit code after a complaint (a configuration that cannot be read
// is `unreadable`). A number to be recorded must be one the door dials.
int NumberOperand(AdminContext& context, const CommandArgs& args, bool recorded, int unreadable,
                  NodeSettings* settings, std::string* number) {
  const std::string& written = args.operands[1];
  // The number is judged before the configuration is read, so a mistyped one is a usage error
  // whatever state the configuration is in.
  const std::string problem = recorded ? DialProblem(written) : NumberProblem(written);
  if (!problem.empty()) {
    return Complain(context, problem, kAdminUsage);
  }
  // LoadNodeSettings has complained already; only the exit code is passed on.
  if (!LoadNodeSettings(context, args, unreadable, settings)) {
    return unreadable;
  }
  *number = settings->Number(written);
  return kAdminOk;
}

// "555-1234 (5555551234 on this node)" where the node forms another number.
std::string Named(const std::string& written, const std::string& number) {
  // Digits are compared, not the text: "(555) 555-1234" on a node that forms 5555551234 is shown
  // as written, without the addition.
  return DigitsOf(written) == number ? written : written + " (" + number + " on this node)";
}

// The record `numbers add` writes: the name as the drop file would hold it.
bool NewRecord(AdminContext& context, const CommandArgs& args, const std::string& number,
               std::string* record) {
  std::string joined;
  for (size_t i = 2; i < args.operands.size(); ++i) {
    // Operands 0 and 1 are the file and the number; the rest is the name, so JOHN DOE needs no
    // quotes in the shell.
    joined += (i > 2 ? " " : "") + args.operands[i];
  }
  const std::optional<std::string> name = Utf8ToCp437(joined);
  // The length is taken after the conversion, where each character is one byte: an accented letter
  // of two bytes in UTF-8 counts once.
  if (!name || name->size() > 35 || std::any_of(name->begin(), name->end(), [](char c) {
        // Without the cast, a signed char would make the bytes from 128 up negative and refuse
        // accented letters as control characters.
        return static_cast<unsigned char>(c) < 32 || c == 127;
      })) {
    Complain(context,
             "the name \"" + joined +
                 "\" does not fit a record: at most 35 characters of code page 437, no "
                 "control characters",
             kAdminUsage);
    return false;
  }
  long user_record = 0;
  const std::string given = args.Value("user-record", "0");
  const auto [stop, problem] =
      std::from_chars(given.data(), given.data() + given.size(), user_record);
  // from_chars stops at the first character it cannot use, so "12x" gives 12 and only the check of
  // stop refuses it. The upper bound also keeps the cast to uint16_t below free of loss.
  if (given.empty() || problem != std::errc() || stop != given.data() + given.size() ||
      user_record < 0 || user_record > 32767) {
    Complain(context, "--user-record \"" + given + "\" is no whole number from 0 to 32767",
             kAdminUsage);
    return false;
  }
  // MakeDuplicateRecord takes the caller from a drop-file record, so one is made up here with just
  // the name and the user record number set.
  ExitInfoRecord drop;
  drop.SetString(ExitInfoRecord::kUserName, 35, *name);
  drop.SetWord(ExitInfoRecord::kUserRecordNumber, static_cast<uint16_t>(user_record));
  *record = MakeDuplicateRecord(number, drop, context.clock.Local());
  return true;
}

}  // namespace

int NumbersList(AdminContext& context, const CommandArgs& args) {
  const std::string name = context.files.Resolve(args.operands[0]);
  Opened opened;
  std::string error;
  if (!OpenAndRead(context, name, LockKind::kShared, WhenMissing::kFail, &opened, &error)) {
    return Complain(context, error, kAdminFailed);
  }
  // Let go before anything is printed, so that slow output does not hold up a node waiting for the
  // file.
  opened.file.reset();
  const std::vector<std::string_view> records = RecordsOf(opened.contents);
  context.out << name << ": " << records.size() << (records.size() == 1 ? " record" : " records")
              << "\n";
  if (!records.empty()) {
    context.out << kHeading;
  }
  for (size_t i = 0; i < records.size(); ++i) {
    context.out << RecordLine(i + 1, records[i]);
  }
  // Flushed first, so that the note on the error stream follows the table when both go to one
  // terminal.
  context.out.flush();
  TellTornTail(context, name, opened.contents);
  return kAdminOk;
}

int NumbersFind(AdminContext& context, const CommandArgs& args) {
  NodeSettings settings;
  std::string number;
  // Relies on kAdminOk being zero. Each error in this command gives kAdminUsage, which leaves
  // kAdminFailed to mean that the number is not on file.
  if (const int code = NumberOperand(context, args, false, kAdminUsage, &settings, &number)) {
    return code;
  }
  const std::string name = context.files.Resolve(args.operands[0]);
  Opened opened;
  std::string error;
  if (!OpenAndRead(context, name, LockKind::kShared, WhenMissing::kFail, &opened, &error)) {
    return Complain(context, error, kAdminUsage);
  }
  opened.file.reset();
  const std::vector<std::string_view> records = RecordsOf(opened.contents);
  // The hits are gathered before printing, since the sentence above the table depends on whether
  // there are any.
  std::string found;
  for (size_t i = 0; i < records.size(); ++i) {
    if (HoldsNumber(records[i], number, settings)) {
      found += RecordLine(i + 1, records[i]);
    }
  }
  TellTornTail(context, name, opened.contents);
  const std::string named = Named(args.operands[1], number);
  if (found.empty()) {
    context.out << named << " is not in " << name << "\n";
    return kAdminFailed;
  }
  context.out << named << " is in " << name << ":\n" << kHeading << found;
  return kAdminOk;
}

int NumbersAdd(AdminContext& context, const CommandArgs& args) {
  NodeSettings settings;
  std::string number, record;
  if (const int code = NumberOperand(context, args, true, kAdminFailed, &settings, &number)) {
    return code;
  }
  // The record is made before the file is opened: opening creates a missing file, and a name that
  // does not fit would otherwise leave an empty one behind.
  if (!NewRecord(context, args, number, &record)) {
    return kAdminUsage;
  }
  const std::string name = context.files.Resolve(args.operands[0]);
  Opened opened;
  std::string error;
  // Exclusive from before the search until the return, so that no other node can record the same
  // number between the search and the append.
  if (!OpenAndRead(context, name, LockKind::kExclusive, WhenMissing::kCreate, &opened, &error)) {
    return Complain(context, error + "; nothing changed", kAdminFailed);
  }
  const std::vector<std::string_view> records = RecordsOf(opened.contents);
  for (size_t i = 0; i < records.size(); ++i) {
    if (HoldsNumber(records[i], number, settings)) {
      std::string text = Named(args.operands[1], number);
      text += " is in " + name + " already, in record " + std::to_string(i + 1);
      return Complain(context, text + "; nothing changed", kAdminFailed);
    }
  }
  TellTornTail(context, name, opened.contents);
  if (!AppendRecord(*opened.file, record, opened.contents.size(), &error)) {
    return Complain(context, error + "; nothing changed", kAdminFailed);
  }
  // The index counts from 1: an offset of 120 is two whole records in, so the new one is record 3.
  const size_t index = NextRecordOffset(opened.contents.size()) / kDuplicateRecordSize + 1;
  context.out << "Added to " << name << ":\n" << kHeading << RecordLine(index, record);
  return kAdminOk;
}

int NumbersRemove(AdminContext& context, const CommandArgs& args) {
  NodeSettings settings;
  std::string number;
  if (const int code = NumberOperand(context, args, false, kAdminFailed, &settings, &number)) {
    return code;
  }
  const std::string name = context.files.Resolve(args.operands[0]);
  Opened opened;
  std::string error;
  if (!OpenAndRead(context, name, LockKind::kExclusive, WhenMissing::kFail, &opened, &error)) {
    return Complain(context, error + "; nothing changed", kAdminFailed);
  }
  const std::vector<std::string_view> records = RecordsOf(opened.contents);
  std::string kept, removed;
  for (size_t i = 0; i < records.size(); ++i) {
    if (HoldsNumber(records[i], number, settings)) {
      // The index is the record's place in the file before the removal, as numbers list showed it.
      removed += RecordLine(i + 1, records[i]);
    } else {
      // Copied byte for byte in the old order, a torn tail that does not match included.
      kept += records[i];
    }
  }
  // Without a hit the command ends before Replace, and the file is not rewritten.
  if (removed.empty()) {
    return Complain(context,
                    Named(args.operands[1], number) + " is not in " + name + "; nothing changed",
                    kAdminFailed);
  }
  // Given what is kept, not what was read, so that the byte named is right for the new file: 130
  // bytes less one whole record leave 70, torn from byte 60.
  TellTornTail(context, name, kept);
  if (!opened.file->Replace(kept, &error)) {
    return Complain(context, error + "; nothing changed", kAdminFailed);
  }
  context.out << "Removed from " << name << ":\n" << kHeading << removed;
  return kAdminOk;
}

}  // namespace tornelle
