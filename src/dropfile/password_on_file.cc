/*
 * Counts a password without any non-blank character, the empty one included, as missing and throws
 * kNoPassword with the caller's name.
 */
#include "dropfile/password_on_file.h"

#include "run/ending.h"

namespace tornelle {

bool PasswordIsBlank(std::string_view password) {
  return password.find_first_not_of(' ') == std::string_view::npos;
}

void RequirePasswordOnFile(const ExitInfoRecord& record) {
  if (PasswordIsBlank(record.Password())) {
    throw RunEnded(Ending::kNoPassword, record.UserName());
  }
}

}  // namespace tornelle
