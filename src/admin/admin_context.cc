/*
 * Writes and flushes a complaint, then returns `code` for callers to return.
 */
#include "admin/admin_context.h"

namespace tornelle {

int Complain(AdminContext& context, std::string_view text, int code) {
  context.err << "tornelle-admin: " << text << "\n";
  context.err.flush();
  return code;
}

}  // namespace tornelle
