#include "admin/badlist_commands.h"

#include <vector>

#include "admin/admin_text.h"
#include "admin/locked_file.h"
#include "admin/node_settings.h"
#include "phone/bad_number.h"
#include "phone/long_distance.h"
#include "phone/phone_digits.h"
#include "phone/phone_number.h"
#include "phone/phone_rules.h"

namespace tornelle {
namespace {

// One line of the list: its text as the door compares it, and its bytes in
// the file, line end included.
struct ListLine {
  std::string_view text;
  std::string_view bytes;
};

// The lines as the door splits them: at each LF, a CR right before it (or
// at the end of the file) belonging to the line end; a last line may lack
// its end.
std::vector<ListLine> LinesOf(std::string_view list) {
  std::vector<ListLine> lines;
  for (size_t at = 0; at < list.size();) {
    const size_t lf = list.find('\n', at);
    const size_t end = lf == std::string_view::npos ? list.size() : lf + 1;
    std::string_view text = list.substr(at, (lf == std::string_view::npos ? end : lf) - at);
    if (text.ends_with('\r')) {
      text.remove_suffix(1);
    }
    lines.push_back({text, list.substr(at, end - at)});
    at = end;
  }
  return lines;
}

std::string HowItRefuses(std::string_view line) {
  switch (FormOfBadLine(line)) {
    case BadLineForm::kDigits:
      return "by digits: every number whose ten digits, local seven or dialled digits begin " +
             DigitsOf(line);
    case BadLineForm::kText:
      if (!IsDialSafe(line)) {
        // Such as the notes beginning with "%": the door takes no number
        // that holds these characters, so none begins with the line.
        return "a note: it refuses no number, since none holds what it holds";
      }
      return "as text: the numbers written beginning " + InQuotes(line) + " exactly";
    case BadLineForm::kEverything:
      break;
  }
  return "everything: an empty line refuses every number";
}

std::string LineText(const std::string& name, size_t index, std::string_view line) {
  return name + ":" + std::to_string(index) + ": " + InQuotes(line) + ", " + HowItRefuses(line);
}

// The number a command is about, as the door of the node sees it: written
// as given, normalised, and dialled on a local and on a long-distance call.
struct Subject {
  std::string written;
  std::string number;
  std::string dialled_local;
  std::string dialled_long_distance;
};

// When `line` refuses the subject: at the screening, or only once the
// number is dialled (the door's second look); empty when it does not.
std::string WhenRefused(std::string_view line, const Subject& subject) {
  if (BadLineRefuses(line, subject.written, ScreeningForms(subject.number))) {
    return "at the screening";
  }
  if (BadLineRefuses(line, "", {subject.dialled_local})) {
    return "when it is dialled as " + subject.dialled_local;
  }
  if (BadLineRefuses(line, "", {subject.dialled_long_distance})) {
    return "when it is dialled long distance, as " + subject.dialled_long_distance;
  }
  return "";
}

// The lines of `lines` that refuse the subject, one a line.
std::string Refusing(const std::string& name, const std::vector<ListLine>& lines,
                     const Subject& subject) {
  std::string refusing;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string when = WhenRefused(lines[i].text, subject);
    if (!when.empty()) {
      refusing += LineText(name, i + 1, lines[i].text) + "; refuses it " + when + "\n";
    }
  }
  return refusing;
}

// The number operand and the node's settings: kAdminOk, or the exit code
// after a complaint (a configuration that cannot be read is `unreadable`).
int SubjectOf(AdminContext& context, const CommandArgs& args, int unreadable,
              NodeSettings* settings, Subject* subject) {
  subject->written = args.operands[1];
  const std::string problem = NumberProblem(subject->written);
  if (!problem.empty()) {
    return Complain(context, problem, kAdminUsage);
  }
  if (!LoadNodeSettings(context, args, unreadable, settings)) {
    return unreadable;
  }
  subject->number = settings->Number(subject->written);
  subject->dialled_local = DialDigits(subject->number, false, settings->config);
  subject->dialled_long_distance = DialDigits(subject->number, true, settings->config);
  return kAdminOk;
}

bool ReadList(AdminContext& context, const std::string& name, std::string* list,
              std::string* error) {
  std::unique_ptr<InputFile> file = context.files.OpenForReading(name, error);
  return file && file->ReadAll(kMaxWholeFile, list, error);
}

}  // namespace

int BadListCheck(AdminContext& context, const CommandArgs& args) {
  const std::string name = context.files.Resolve(args.operands[0]);
  std::string list, error;
  if (!ReadList(context, name, &list, &error)) {
    return Complain(context, error, kAdminFailed);
  }
  const std::vector<ListLine> lines = LinesOf(list);
  context.out << name << ": " << lines.size() << (lines.size() == 1 ? " line" : " lines") << "\n";
  for (size_t i = 0; i < lines.size(); ++i) {
    context.out << LineText(name, i + 1, lines[i].text) << "\n";
  }
  return kAdminOk;
}

int BadListTest(AdminContext& context, const CommandArgs& args) {
  NodeSettings settings;
  Subject subject;
  if (const int code = SubjectOf(context, args, kAdminUsage, &settings, &subject)) {
    return code;
  }
  const std::string name = context.files.Resolve(args.operands[0]);
  std::string list, error;
  if (!ReadList(context, name, &list, &error)) {
    return Complain(context, error, kAdminUsage);
  }
  if (IsNeverDialled(subject.written)) {
    context.out << subject.written << " is refused whatever " << name << " holds: "
                << (IsServiceNumber(subject.written) ? "a service or emergency number"
                                                     : DialProblem(subject.written))
                << "\n";
    return kAdminOk;
  }
  const std::string refusing = Refusing(name, LinesOf(list), subject);
  if (refusing.empty()) {
    context.out << subject.written << " is not refused by " << name << "\n";
    return kAdminFailed;
  }
  context.out << subject.written << " is refused by " << name << ":\n" << refusing;
  return kAdminOk;
}

// A whole number goes in as the voice lockout writes it; anything else
// written as a number is a beginning (900, 976-) and goes in as given.
int BadListAdd(AdminContext& context, const CommandArgs& args) {
  NodeSettings settings;
  Subject subject;
  const bool whole = DialProblem(args.operands[1]).empty();
  if (const int code = SubjectOf(context, args, kAdminFailed, &settings, &subject)) {
    return code;
  }
  const std::string name = context.files.Resolve(args.operands[0]);
  if (context.files.KindOf(name) == FileKind::kDirectory) {
    return Complain(context, name + " is a directory; nothing changed", kAdminFailed);
  }
  const std::string line = whole ? ShownNumber(subject.number) : subject.written;
  std::string error;
  if (!AppendBadListLine(context.files, name, line, &error)) {
    return Complain(context, error + "; nothing changed", kAdminFailed);
  }
  context.out << "Added to " << name << ": " << InQuotes(line)
              << (whole ? ", the number as the door dials and records it"
                        : ", a beginning: " + HowItRefuses(line))
              << "\n";
  return kAdminOk;
}

int BadListRemove(AdminContext& context, const CommandArgs& args) {
  NodeSettings settings;
  Subject subject;
  if (const int code = SubjectOf(context, args, kAdminFailed, &settings, &subject)) {
    return code;
  }
  const std::string name = context.files.Resolve(args.operands[0]);
  std::string list, error;
  std::unique_ptr<RecordFile> file =
      OpenLocked(context, name, LockKind::kExclusive, WhenMissing::kFail, &error);
  if (!file || !file->ReadAll(kMaxWholeFile, &list, &error)) {
    return Complain(context, error + "; nothing changed", kAdminFailed);
  }
  const std::vector<ListLine> lines = LinesOf(list);
  std::string kept, removed;
  std::vector<ListLine> left;
  for (size_t i = 0; i < lines.size(); ++i) {
    const ListLine& line = lines[i];
    if (FormOfBadLine(line.text) == BadLineForm::kDigits &&
        SameNumber(line.text, subject.written, settings.own_area_code)) {
      removed += LineText(name, i + 1, line.text) + "\n";
    } else {
      kept += line.bytes;
      left.push_back(line);
    }
  }
  const std::string still = Refusing(name, left, subject);
  if (removed.empty()) {
    Complain(context, "no line of " + name + " is " + InQuotes(subject.written) + "; nothing changed",
             kAdminFailed);
    if (!still.empty()) {
      context.err << "It is refused by lines that refuse other numbers too:\n" << still;
    }
    return kAdminFailed;
  }
  if (!file->Replace(kept, &error)) {
    return Complain(context, error + "; nothing changed", kAdminFailed);
  }
  context.out << "Removed from " << name << ":\n" << removed;
  if (!still.empty()) {
    context.out << subject.written << " is still refused by lines that refuse other numbers too:\n"
                << still;
  }
  return kAdminOk;
}

}  // namespace tornelle
