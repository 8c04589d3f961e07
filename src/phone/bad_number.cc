#include "phone/bad_number.h"

#include "phone/phone_digits.h"
#include "run/ending.h"
#include "support/timing.h"

namespace tornelle {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
// Small enough to stay in the processor's cache while it is looked at.
constexpr size_t kReadBlock = 64 * 1024;

}  // namespace

std::string BadListHeader() {
  return "%%% Tornelle " + std::string(kVersionText) + " -  Bad Number Control File %%%";
}

BadListScan::BadListScan(std::string_view number)
    : number_(number),
      digits_(DigitsOf(number)),
      next_line_(number_.empty() ? '\n' : number_.front(),
                 digits_.empty() ? '\n' : digits_.front()) {}

void BadListScan::StartLine() {
  in_line_ = pending_cr_ = false;
  length_ = 0;
  text_agrees_ = true;
  number_line_ = true;
  line_digits_ = 0;
  digits_agree_ = true;
}

void BadListScan::Take(char c) {
  if (text_agrees_) {
    text_agrees_ = length_ < number_.size() && number_[length_] == c;
  }
  ++length_;
  if (!number_line_) {
    return;
  }
  if (IsDigit(c)) {
    digits_agree_ = digits_agree_ && line_digits_ < digits_.size() && digits_[line_digits_] == c;
    ++line_digits_;
  } else if (!IsNumberSeparator(c)) {
    number_line_ = false;
  }
}

bool BadListScan::LineRefuses() const {
  return text_agrees_ || (number_line_ && line_digits_ > 0 && digits_agree_);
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

bool BadListHolds(std::string_view list, std::string_view number) {
  BadListScan scan(number);
  scan.Feed(list);
  return scan.Finish();
}

void CheckBadNumber(Run& run) {
  if (!run.Config.BadNumberGiven) {
    return;
  }
  FileSystem& files = run.Platform.files;
  const std::string name = files.Resolve(run.Config.BADNUMBER);
  std::string error;
  if (!FileExists(files, name)) {
    bool existed = false;
    if (files.CreateWith(name, BadListHeader() + std::string(kLineEnd), &existed, &error)) {
      return;
    }
    if (!existed) {
      throw RunEnded(Ending::kFileMissing, run.Config.BADNUMBER, error);
    }
    // Another node created it just now: read what it wrote.
  }
  std::unique_ptr<InputFile> list = files.OpenForReading(name, &error);
  if (!list) {
    throw RunEnded(Ending::kFileMissing, run.Config.BADNUMBER, error);
  }
  BadListScan scan(run.SelectedNumber);
  std::string block;
  for (uint64_t offset = 0;; offset += block.size()) {
    if (!list->ReadAt(offset, kReadBlock, &block, &error)) {
      throw RunEnded(Ending::kFileMissing, run.Config.BADNUMBER, error);
    }
    if (block.empty() || scan.Feed(block)) {
      break;
    }
  }
  if (scan.Finish()) {
    throw RunEnded(Ending::kBadNumber, run.SelectedNumber);
  }
}

}  // namespace tornelle
