// The configuration check behind `tornelle --check`: the sysop's look at a
// configuration file before a caller meets it. The file is read as a run
// reads it (the same line splitting, the same conversions, the same keyword
// handling), and the check then says what it understood, keyword by keyword
// with the value as the run will use it, and every problem it sees: unknown
// keywords (with the nearest known one for a typing slip), values that make
// no sense for their keyword, lines without a value, list keywords given too
// often, files that do not exist, a port that cannot be opened, and a port
// that cannot report carrier when the drop file is a remote caller's. The
// port is opened through the platform and closed again at once; DTR is not
// touched. A "stdio" port is not opened, since that would take over the
// terminal the check runs in. Nothing is written: no log line, no file.
//
// A normal run stays silent about all of this.
#ifndef TORNELLE_CONFIG_CONFIG_CHECK_H_
#define TORNELLE_CONFIG_CONFIG_CHECK_H_

#include <ostream>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tornelle {

/// Checks the configuration file `file` and writes the report to `out`.
/// Returns 0 when it found nothing to complain about, 1 otherwise (also
/// when the file cannot be read).
int CheckConfiguration(Platform& platform, const std::string& file, std::ostream& out);

/// The known keyword nearest to `word` (an upper-cased unknown keyword)
/// when it looks like a typing slip of it, or empty.
std::string NearestKeyword(std::string_view word);

}  // namespace tornelle

#endif  // TORNELLE_CONFIG_CONFIG_CHECK_H_
