/*
 * Works out which of the configured files a run could not write, and words what each failure would
 * cost. WriteProblems picks the files that matter under the given configuration and passes each to
 * one Finder, which asks the FileSystem about kind and permissions. The findings gather in the
 * Finder in the order of the checks, and an empty result means that nothing was found.
 */
#include "config/writable_files.h"

namespace tornelle {
namespace {

std::string DirectoryOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  // A slash in front is kept as the root, because cutting at position 0 would leave an empty name:
  // "/log" gives "/", "data/log" gives "data".
  return slash == 0 ? "/" : name.substr(0, slash);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// One file a run writes, and what it costs the run when the file cannot be
// written, or cannot be used at all: not created, not read.
struct Written {
  const char* keyword;
  // Refers to the configuration's own string, so a Written must not outlive the DoorConfig it was
  // made from.
  const std::string& name;
  std::string unwritable;
  std::string unusable;
  bool read_too;                     // the run reads it as well
  // Copies unusable unless a text is given, so it has to stay declared after it: members are
  // initialised in the order of their declaration.
  std::string irregular = unusable;  // the cost when it is no regular file
};

class Finder {
 public:
  explicit Finder(FileSystem& files) : files_(files) {}

  void Check(const Written& file) {
    // The questions are put to the resolved path, while the messages quote the name as configured.
    const std::string resolved = files_.Resolve(file.name);
    const std::string heading = std::string(file.keyword) + " " + Quoted(file.name);
    switch (files_.KindOf(resolved)) {
      case FileKind::kDirectory:
        Add(file, heading + " is a directory, not a file: " + file.irregular);
        return;
      case FileKind::kOther:
        Add(file, heading + " is not a regular file (a FIFO or a device): " + file.irregular);
        return;
      case FileKind::kRegular:
        // Reading is tested first and the branches exclude each other, so a file that can be
        // neither read nor written gives one problem, not two.
        if (file.read_too && !files_.CanRead(resolved)) {
          Add(file, heading + " cannot be read by this user: " + file.unusable);
        } else if (!files_.CanWrite(resolved)) {
          Add(file, heading + " cannot be written by this user: " + file.unwritable);
        }
        return;
      case FileKind::kMissing:
        CheckCreatable(file, heading, DirectoryOf(resolved));
        return;
    }
  }

  // A file the run would rewrite through a copy beside it.
  void CheckCopyRoom(const Written& file) {
    const std::string resolved = files_.Resolve(file.name);
    if (files_.KindOf(resolved) != FileKind::kRegular || !files_.CanWrite(resolved)) {
      return;  // said already, or nothing to rewrite
    }
    const std::string dir = DirectoryOf(resolved);
    // A file can be writable while its directory is not. Creating the copy needs the directory, so
    // this case passes Check and is caught only here.
    if (!files_.CanWrite(dir)) {
      Add(file, std::string(file.keyword) + " " + Quoted(file.name) + ": its directory " +
                    Quoted(dir) +
                    " cannot be written by this user, so the upgrade is written into the file in "
                    "place, without a complete copy to fall back on after a crash");
    }
  }

  std::vector<WriteProblem> problems;

 private:
  void CheckCreatable(const Written& file, const std::string& heading, const std::string& dir) {
    if (files_.KindOf(dir) != FileKind::kDirectory) {
      Add(file, heading + ": the directory " + Quoted(dir) + " does not exist, so the file " +
                    "cannot be created: " + file.unusable);
    } else if (!files_.CanWrite(dir)) {
      Add(file, heading + ": the directory " + Quoted(dir) + " cannot be written by this user, " +
                    "so the file cannot be created: " + file.unusable);
    }
  }

  void Add(const Written& file, std::string text) {
    problems.push_back({file.keyword, std::move(text)});
  }

  // Borrowed, not owned: the FileSystem must outlive the Finder.
  FileSystem& files_;
};

}  // namespace

std::vector<WriteProblem> WriteProblems(FileSystem& files, const DoorConfig& config) {
  Finder finder(files);
  if (!config.LOGPATH.empty()) {
    finder.Check({"LOGPATH", config.LOGPATH, "no outcome is logged", "no outcome is logged", false,
                  "every run ends at once with exit code 1"});
  }
  // USERDIR and BADNUMBER are checked only when a line named them, whereas LOGPATH goes by its
  // text not being empty.
  if (config.UserDirGiven) {
    const std::string ends = "the run ends with exit code 1 at the duplicate-number check";
    finder.Check({"USERDIR", config.USERDIR, ends, ends, true});
  }
  if (config.BadNumberGiven) {
    finder.Check({"BADNUMBER", config.BADNUMBER, "a number a voice answers is not locked out",
                  "the run ends with exit code 1 at the bad-number check", true});
  }
  // Either setting alone means that an upgrade has to be written back; without both, the drop file
  // is not checked here.
  if (config.SecLevelGiven || config.FlagsGiven) {
    // A missing or unreadable drop file is a problem of its own.
    const Written drop{"EXITINFOPATH", config.EXITINFOPATH,
                       "a validated caller's upgrade is lost, and the run ends with exit code 1",
                       "", true};
    if (files.KindOf(files.Resolve(config.EXITINFOPATH)) == FileKind::kRegular) {
      finder.Check(drop);
      // Comes after Check and relies on it: for a file that cannot be written it stays silent,
      // since that has been reported.
      finder.CheckCopyRoom(drop);
    }
  }
  return finder.problems;
}

}  // namespace tornelle
