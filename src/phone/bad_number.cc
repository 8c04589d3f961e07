#include "phone/bad_number.h"

#include <cstring>

#include "run/ending.h"
#include "support/timing.h"
#include "terminal/output.h"

namespace tornelle {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Reads the list into `contents`; a list that is missing is created with
// its header, and then `contents` is empty. False when neither works.
bool ReadOrCreateList(Run& run, const std::string& name, std::string* contents) {
  FileSystem& files = run.Platform.files;
  std::string error;
  contents->clear();
  if (FileExists(files, name)) {
    return files.ReadFile(name, contents, &error);
  }
  bool existed = false;
  if (files.CreateWith(name, BadListHeader() + std::string(kLineEnd), &existed, &error)) {
    return true;
  }
  // Another node may have created it just now: then read what it wrote.
  return existed && files.ReadFile(name, contents, &error);
}

}  // namespace

std::string BadListHeader() {
  return "%%% Tornelle " + std::string(kVersionText) + " -  Bad Number Control File %%%";
}

// One pass over the list: at each line's start the line is compared with
// the number as far as they agree, then the rest of the line is skipped.
bool BadListHolds(std::string_view list, std::string_view number) {
  const char* p = list.data();
  const char* const end = p + list.size();
  while (p < end) {
    size_t agree = 0;
    while (agree < number.size() && p + agree < end && p[agree] == number[agree] &&
           p[agree] != '\n') {
      ++agree;
    }
    const void* lf = std::memchr(p + agree, '\n', end - (p + agree));
    const char* line_end = lf ? static_cast<const char*>(lf) : end;
    size_t length = line_end - p;
    if (length > 0 && p[length - 1] == '\r') {
      --length;
    }
    if (agree >= length) {
      return true;
    }
    p = line_end + 1;
  }
  return false;
}

void CheckBadNumber(Run& run) {
  if (!run.Config.BadNumberGiven) {
    return;
  }
  const std::string name = run.Platform.files.Resolve(run.Config.BADNUMBER);
  std::string list;
  if (!ReadOrCreateList(run, name, &list)) {
    throw RunEnded(Ending::kFileMissing, run.Config.BADNUMBER);
  }
  if (BadListHolds(list, run.SelectedNumber)) {
    throw RunEnded(Ending::kBadNumber, run.SelectedNumber);
  }
}

}  // namespace tornelle
