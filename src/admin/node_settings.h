// The node a command compares numbers for. The door of a node forms one
// number from each written one with the board's own area code (the first
// AREACODE of its configuration), and dials it as its settings say; a
// command that compares numbers reads the same configuration, so that it
// finds what that door would find. It is the file --config names, or
// tn.cfg in the current directory when there is one; without either,
// numbers are formed without an own area code, which is said.
#ifndef TORNELLE_ADMIN_NODE_SETTINGS_H_
#define TORNELLE_ADMIN_NODE_SETTINGS_H_

#include <string>
#include <string_view>

#include "admin/admin_context.h"
#include "admin/command_args.h"
#include "run/door_config.h"

namespace tornelle {

struct NodeSettings {
  DoorConfig config;
  std::string own_area_code;  ///< empty without one
  /// The number `written` stands for on this node (NormalisedNumber).
  std::string Number(std::string_view written) const;
};

/// The settings for the command `args`; false after a complaint with
/// `error_code` when the file --config names cannot be read.
bool LoadNodeSettings(AdminContext& context, const CommandArgs& args, int error_code,
                      NodeSettings* settings);

}  // namespace tornelle

#endif  // TORNELLE_ADMIN_NODE_SETTINGS_H_
