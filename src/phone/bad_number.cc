#include "phone/bad_number.h"

#include <algorithm>

#include "phone/phone_digits.h"
#include "phone/phone_number.h"
#include "phone/phone_rules.h"
#include "run/door_texts.h"
#include "run/ending.h"
#include "support/timing.h"

namespace tornelle {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
// Small enough to stay in the processor's cache while it is looked at.
constexpr size_t kReadBlock = 64 * 1024;

std::vector<std::string> AtMostTheFormsCompared(std::vector<std::string> forms) {
  if (forms.size() > kMostDigitForms) {
    forms.resize(kMostDigitForms);
  }
  return forms;
}

// The first bytes of the lines that may refuse the number, beside those a
// line written as a number may begin with anyway.
std::string WantedFirstBytes(std::string_view text, const std::vector<std::string>& forms) {
  std::string wanted;
  if (!text.empty()) {
    wanted += text.front();
  }
  for (const std::string& form : forms) {
    if (!form.empty()) {
      wanted += form.front();
    }
  }
  return wanted;
}

// Reads the list `name` through `scan` to its end or its first refusal;
// true when a line refused the number. A list that cannot be read ends the
// run as a missing file.
bool ListRefuses(FileSystem& files, const DoorConfig& config, const std::string& name,
                 BadListScan& scan) {
  std::string error;
  std::unique_ptr<InputFile> list = files.OpenForReading(name, &error);
  if (!list) {
    throw RunEnded(Ending::kFileMissing, config.BADNUMBER, error);
  }
  std::string block;
  for (uint64_t offset = 0;; offset += block.size()) {
    if (!list->ReadAt(offset, kReadBlock, &block, &error)) {
      throw RunEnded(Ending::kFileMissing, config.BADNUMBER, error);
    }
    if (block.empty() || scan.Feed(block)) {
      break;
    }
  }
  return scan.Finish();
}

}  // namespace

std::string BadListHeader() {
  return "%%% Tornelle " + std::string(kVersionText) + " -  Bad Number Control File %%%";
}

BadListScan::BadListScan(std::string_view text, std::vector<std::string> forms)
    : text_(text),
      forms_(AtMostTheFormsCompared(std::move(forms))),
      all_forms_((FormSet{1} << forms_.size()) - 1),
      next_line_(WantedFirstBytes(text_, forms_)) {
  StartLine();
}

void BadListScan::StartLine() {
  in_line_ = pending_cr_ = false;
  length_ = 0;
  text_agrees_ = true;
  number_line_ = true;
  line_digits_ = 0;
  forms_agree_ = all_forms_;
}

void BadListScan::Take(char c) {
  if (text_agrees_) {
    text_agrees_ = length_ < text_.size() && text_[length_] == c;
  }
  ++length_;
  if (!number_line_) {
    return;
  }
  if (IsDigit(c)) {
    for (size_t i = 0; i < forms_.size(); ++i) {
      const FormSet bit = FormSet{1} << i;
      if ((forms_agree_ & bit) != 0 &&
          (line_digits_ >= forms_[i].size() || forms_[i][line_digits_] != c)) {
        forms_agree_ &= ~bit;
      }
    }
    ++line_digits_;
  } else if (!IsNumberSeparator(c)) {
    number_line_ = false;
  }
}

// A line written as a number refuses by its digits alone; any other by its
// text.
bool BadListScan::LineRefuses() const {
  if (number_line_ && line_digits_ > 0) {
    return forms_agree_ != 0;
  }
  return text_agrees_;
}

// A line is out after its first byte or two; the lines behind it that
// cannot refuse the number either are passed over without a look at them.
bool BadListScan::Feed(std::string_view piece) {
  const char* p = piece.data();
  const char* const end = p + piece.size();
  while (p < end && !refused_) {
    if (!Alive()) {
      p = next_line_.Next(p, end);
      if (p == nullptr) {
        return false;  // no line of this piece after this one can refuse it
      }
      StartLine();
      continue;
    }
    const char c = *p++;
    if (c == '\n') {
      refused_ = LineRefuses();
      StartLine();
      continue;
    }
    in_line_ = true;
    // A CR belongs to the line unless the line ends right behind it.
    if (pending_cr_) {
      pending_cr_ = false;
      Take('\r');
    }
    if (c == '\r') {
      pending_cr_ = true;
    } else {
      Take(c);
    }
  }
  return refused_;
}

bool BadListScan::Finish() {
  if (!refused_ && in_line_) {
    refused_ = LineRefuses();
  }
  StartLine();
  return refused_;
}

std::vector<std::string> ScreeningForms(std::string_view number) {
  return {std::string(number), std::string(LocalPart(number))};
}

bool BadListHolds(std::string_view list, std::string_view text,
                  const std::vector<std::string>& forms) {
  BadListScan scan(text, forms);
  scan.Feed(list);
  return scan.Finish();
}

BadLineForm FormOfBadLine(std::string_view line) {
  if (line.empty()) {
    return BadLineForm::kEverything;
  }
  const bool number_shaped = std::all_of(line.begin(), line.end(),
                                         [](char c) { return IsDigit(c) || IsNumberSeparator(c); });
  return number_shaped && !DigitsOf(line).empty() ? BadLineForm::kDigits : BadLineForm::kText;
}

bool BadLineRefuses(std::string_view line, std::string_view text,
                    const std::vector<std::string>& forms) {
  return BadListHolds(std::string(line) + "\n", text, forms);
}

bool AppendBadListLine(FileSystem& files, const std::string& name, std::string_view line,
                       std::string* error) {
  return files.Append(name, std::string(line) + std::string(kLineEnd), error);
}

bool AppendToBadList(FileSystem& files, const std::string& name, std::string_view number,
                     std::string* error) {
  return AppendBadListLine(files, name, ShownNumber(number), error);
}

void CheckNeverDialled(const std::string& selected) {
  if (IsNeverDialled(selected)) {
    throw RunEnded(Ending::kBadNumber, selected);
  }
}

void CheckBadNumber(FileSystem& files, const DoorConfig& config, const std::string& selected) {
  if (!config.BadNumberGiven) {
    return;
  }
  const std::string name = files.Resolve(config.BADNUMBER);
  if (!FileExists(files, name)) {
    std::string error;
    bool existed = false;
    if (files.CreateWith(name, BadListHeader() + std::string(kLineEnd), &existed, &error)) {
      return;
    }
    if (!existed) {
      throw RunEnded(Ending::kFileMissing, config.BADNUMBER, error);
    }
    // Another node created it just now: read what it wrote.
  }
  BadListScan scan(selected, ScreeningForms(ScreenedNumber(selected, config)));
  if (ListRefuses(files, config, name, scan)) {
    throw RunEnded(Ending::kBadNumber, selected);
  }
}

void CheckBadDialString(FileSystem& files, const DoorConfig& config, const Screening& call) {
  if (!config.BadNumberGiven) {
    return;
  }
  const std::string dialled = DigitsOf(call.DialString);
  const std::string number = ScreenedNumber(call.SelectedNumber, config);
  if (dialled == number || dialled == LocalPart(number)) {
    return;
  }
  const std::string name = files.Resolve(config.BADNUMBER);
  if (!FileExists(files, name)) {
    return;
  }
  // The text was compared with the lines that are not numbers already.
  BadListScan scan("", {dialled});
  if (ListRefuses(files, config, name, scan)) {
    throw RunEnded(Ending::kBadNumber, call.SelectedNumber);
  }
}

}  // namespace tornelle
