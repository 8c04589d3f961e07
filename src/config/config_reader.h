// The configuration reader: the keyword file named on the command line is
// read once at start-up into a DoorConfig. Lines starting with "%" are
// comments; any other line is a keyword (up to its first blank, matched in
// any case) and a value (everything after that blank, untouched). Lines end
// in CR LF or LF; a last line without a line end is read too. Unknown
// keywords are ignored without a message. What each keyword sets, and how
// its value is converted, is its row of keyword_table.h; numbers are read
// as config_number.h says.
#ifndef TORNELLE_CONFIG_CONFIG_READER_H_
#define TORNELLE_CONFIG_CONFIG_READER_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "run/door_config.h"
#include "run/ending.h"
#include "run/exit_info.h"

namespace tornelle {

/// What reading a configuration file gives.
struct ConfigReading {
  /// The settings, with ConfigFileName; those of every line read when the
  /// reading stopped short, so that its ending logs where they say.
  DoorConfig config;
  /// Why the reading stopped: the file cannot be opened (exit code 1,
  /// nothing logged), a flag line's drop file cannot be read (exit code 1),
  /// or the file names no SYSOPNAME (the abort lines, exit code 3). None
  /// when the configuration is whole.
  std::optional<RunEnded> ending;
};

/// Reads the configuration file `name` of `files`. Each flag line loads
/// `record` anew from the drop file, as that line's EXITINFOPATH names it.
ConfigReading ReadConfig(FileSystem& files, const std::string& name, ExitInfoRecord& record);
/// A keyword line taken apart: the keyword upper-cased, the value as written.
struct KeywordLine {
  std::string keyword;
  std::string value;
};

/// The lines of a configuration file's `contents`, without their LF or
/// CR LF; a last line without a line end counts, an empty rest after the
/// last line end does not.
std::vector<std::string> ConfigLines(const std::string& contents);
/// Splits one line at its first blank. Nothing for a comment and for a line
/// without a keyword (empty, or beginning with a blank); a line without any
/// blank is a keyword with an empty value.
std::optional<KeywordLine> SplitConfigLine(const std::string& line);
/// Applies one line to `config`: `keyword` already upper-cased, `value` as
/// written. Keywords that are not known change nothing. A flag line loads
/// `record` anew from the drop file of `files` and ends the run when it
/// cannot be read.
void ApplyConfigLine(FileSystem& files, DoorConfig& config, ExitInfoRecord& record,
                     std::string_view keyword, std::string value);
/// The settings of the configuration `contents` as a run reads them: every
/// line but the flag lines, which read the caller's drop file. For the
/// programs beside the door that need a node's settings.
DoorConfig ReadSettings(const std::string& contents);
/// Turns every "|" in `text` into a carriage return, in place.
void ExpandBars(std::string& text);

}  // namespace tornelle

#endif  // TORNELLE_CONFIG_CONFIG_READER_H_
