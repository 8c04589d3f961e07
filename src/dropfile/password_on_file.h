// The account's password in the drop file is all that the caller reached
// at the call-back proves by answering. A password that is empty or only
// blanks proves nothing (a board that writes the file in the longer, older
// layout leaves the field empty for every caller), so such a record
// validates nobody, and the run ends before the caller is asked anything.
#ifndef TORNELLE_DROPFILE_PASSWORD_ON_FILE_H_
#define TORNELLE_DROPFILE_PASSWORD_ON_FILE_H_

#include <string_view>

#include "run/exit_info.h"

namespace tornelle {

/// True when `password` is empty or only blanks: no password at all.
bool PasswordIsBlank(std::string_view password);
/// Ends the run with the abort lines and exit code 1 when the caller's
/// `record` holds no password; returns otherwise.
void RequirePasswordOnFile(const ExitInfoRecord& record);

}  // namespace tornelle

#endif  // TORNELLE_DROPFILE_PASSWORD_ON_FILE_H_
