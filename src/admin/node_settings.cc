/*
 * Reads the configuration a command works with and keeps the area code that Number later hands to
 * NormalisedNumber. LoadNodeSettings must therefore run before Number, or the area code is still
 * empty.
 */
#include "admin/node_settings.h"

#include "config/config_reader.h"
#include "phone/phone_number.h"
#include "run/ending.h"

namespace tornelle {
namespace {

constexpr char kDefaultConfig[] = "tn.cfg";

}  // namespace

std::string NodeSettings::Number(std::string_view written) const {
  return NormalisedNumber(written, own_area_code);
}

bool LoadNodeSettings(AdminContext& context, const CommandArgs& args, int error_code,
                      NodeSettings* settings) {
  FileSystem& files = context.files;
  const bool named = args.Has("config");
  const std::string name = files.Resolve(named ? args.Value("config") : kDefaultConfig);
  // Only the default file may be missing. A file named with --config goes on to OpenForReading
  // whatever its kind, so a wrong name ends in a complaint, not in numbers silently formed without
  // an area code.
  if (!named && files.KindOf(name) == FileKind::kMissing) {
    context.err << "tornelle-admin: no " << kDefaultConfig
                << " here and no --config: numbers are formed without the board's own area "
                   "code\n";
    return true;
  }
  std::string contents, error;
  std::unique_ptr<InputFile> file = files.OpenForReading(name, &error);
  if (!file || !file->ReadAll(kMaxWholeTextFile, &contents, &error)) {
    Complain(context, error, error_code);
    return false;
  }
  settings->config = ReadSettings(contents);
  settings->own_area_code = OwnAreaCode(settings->config);
  return true;
}

}  // namespace tornelle
