#include "dropfile/exit_info_file.h"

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

void ReadExitInfo(Run& run) {
  const std::string& name = run.Config.EXITINFOPATH;
  std::unique_ptr<InputFile> file =
      OpenInputOrAbort(run.Platform.files, run.Config.ConfigFileName, name);
  std::string error;
  if (!ReadRecordOne(*file, name, &run.ExitInfo, &error)) {
    throw RunEnded(Ending::kFileMissing, name, error);
  }
}

Rewrite WriteExitInfo(Run& run) {
  FileSystem& files = run.Platform.files;
  const std::string& name = run.Config.EXITINFOPATH;
  Rewrite how;
  std::string error;
  // The tail written back is the tail the file holds now.
  if (name.empty() || !files.RewriteHead(files.Resolve(name), run.ExitInfo.Image(), &how, &error)) {
    throw RunEnded(Ending::kValidationFileMissing, name, error);
  }
  // The write-back has no waits: a stop asked for meanwhile is acted on now.
  EndIfStopRequested(run.Platform.system);
  return how;
}

std::string WriteBackNotice(const Run& run, const Rewrite& how) {
  const std::string& name = run.Config.EXITINFOPATH;
  if (how.replaced) {
    return std::string(kCrLf) + name + " replaced by a complete copy.";
  }
  return std::string(kCrLf) + name + " rewritten in place, since " + how.why_in_place + ".";
}

}  // namespace tornelle
