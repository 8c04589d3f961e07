#include "phone/bad_number.h"

#include <cstring>

#include "call/ending.h"
#include "modem/fossil_port.h"
#include "support/timing.h"
#include "terminal/output.h"

namespace tornelle {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

[[noreturn]] void FailToOpenList(Run& run) {
  run.AbortReason = run.config.BADNUMBER;
  FailToOpen(run);
}

[[noreturn]] void RefuseBadNumber(Run& run) {
  SendBoth(run, std::string(kLineEnd) + "Your number has been flagged as a BAD number..." +
                    std::string(kLineEnd));
  run.AbortReason = "Bad Number Detection";
  run.AbortSubject = run.exit_info.UserName() + " at " + run.SelectedNumber;
  AbortRun(run);
  ClosePort(run);
  ExitWithCode(run, kExitBadNumber);
}

// Reads the list into `contents`; a list that is missing is created with
// its header, and then `contents` is empty. False when neither works.
bool ReadOrCreateList(Run& run, const std::string& name, std::string* contents) {
  FileSystem& files = run.platform.files;
  std::string error;
  contents->clear();
  if (FileExists(files, name)) return files.ReadFile(name, contents, &error);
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

bool BadListHolds(std::string_view list, std::string_view number) {
  while (!list.empty()) {
    const void* lf = std::memchr(list.data(), '\n', list.size());
    size_t end = lf ? static_cast<const char*>(lf) - list.data() : list.size();
    std::string_view line = list.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (number.starts_with(line)) return true;
    list.remove_prefix(lf ? end + 1 : end);
  }
  return false;
}

void CheckBadNumber(Run& run) {
  if (!run.config.BadNumberGiven) return;
  const std::string name = run.platform.files.Resolve(run.config.BADNUMBER);
  std::string list;
  if (!ReadOrCreateList(run, name, &list)) FailToOpenList(run);
  if (BadListHolds(list, run.SelectedNumber)) RefuseBadNumber(run);
}

}  // namespace tornelle
