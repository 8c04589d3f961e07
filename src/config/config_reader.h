// The configuration reader: the keyword file named by ConfigFileName is
// read once at start-up into DoorConfig. Lines starting with "%" are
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

#include "session/run.h"

namespace tornelle {

/// Reads the file named by run.Config.ConfigFileName into run.Config. Does not
/// return when the file cannot be opened (exit code 1, nothing logged) or
/// when it names no SYSOPNAME (the abort lines, exit code 3).
void ReadConfig(Run& run);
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
/// Applies one line: `keyword` already upper-cased, `value` as written.
/// Keywords that are not known change nothing. A flag line loads the drop
/// file anew and ends the run when it cannot be opened.
void ApplyConfigLine(Run& run, std::string_view keyword, std::string value);
/// The settings of the configuration `contents` as a run reads them: every
/// line but the flag lines, which read the caller's drop file. For the
/// programs beside the door that need a node's settings.
DoorConfig ReadSettings(const std::string& contents);
/// Turns every "|" in `text` into a carriage return, in place.
void ExpandBars(std::string& text);

}  // namespace tornelle

#endif  // TORNELLE_CONFIG_CONFIG_READER_H_
