#include "dropfile/exit_info_file.h"

#include "run/door_texts.h"
#include "run/ending.h"

namespace tornelle {
namespace {

bool ReadRecordOne(InputFile& file, const std::string& name, ExitInfoRecord* record,
                   std::string* error) {
  std::string image;
  if (!file.ReadAt(0, ExitInfoRecord::kSize, &image, error)) {
    return false;
  }
  // A short file is refused rather than mistaken for a record.
  if (image.size() < ExitInfoRecord::kSize) {
    *error = name + " is shorter than one record: " + std::to_string(image.size()) + " of " +
             std::to_string(ExitInfoRecord::kSize) + " bytes";
    return false;
  }
  record->Load(image);
  return true;
}

}  // namespace

bool LoadExitInfo(FileSystem& files, const std::string& name, ExitInfoRecord* record,
                  std::string* error) {
  std::unique_ptr<InputFile> file = files.OpenForReading(name, error);
  return file && ReadRecordOne(*file, name, record, error);
}

ExitInfoRecord ReadExitInfo(FileSystem& files, const DoorConfig& config) {
  const std::string& name = config.EXITINFOPATH;
  std::unique_ptr<InputFile> file = OpenInputOrAbort(files, config.ConfigFileName, name);
  ExitInfoRecord record;
  std::string error;
  if (!ReadRecordOne(*file, name, &record, &error)) {
    throw RunEnded(Ending::kFileMissing, name, error);
  }
  return record;
}

Rewrite WriteExitInfo(FileSystem& files, System& system, const DoorConfig& config,
                      const ExitInfoRecord& record) {
  const std::string& name = config.EXITINFOPATH;
  Rewrite how;
  std::string error;
  // The tail written back is the tail the file holds now.
  if (name.empty() || !files.RewriteHead(files.Resolve(name), record.Image(), &how, &error)) {
    throw RunEnded(Ending::kValidationFileMissing, name, error);
  }
  // The write-back has no waits: a stop asked for meanwhile is acted on now.
  EndIfStopRequested(system);
  return how;
}

std::string WriteBackNotice(const std::string& name, const Rewrite& how) {
  if (how.replaced) {
    return std::string(kCrLf) + name + " replaced by a complete copy.";
  }
  return std::string(kCrLf) + name + " rewritten in place, since " + how.why_in_place + ".";
}

}  // namespace tornelle
