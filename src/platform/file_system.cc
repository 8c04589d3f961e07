#include "platform/file_system.h"

namespace tornelle {

bool InputFile::ReadAll(uint64_t max_size, std::string* contents, std::string* error) {
  uint64_t size = 0;
  if (!Size(&size, error)) {
    return false;
  }
  if (size > max_size) {
    *error = "holds more than " + std::to_string(max_size) + " bytes";
    return false;
  }
  // One byte more than allowed shows a file that grew meanwhile.
  if (!ReadAt(0, static_cast<size_t>(size + 1), contents, error)) {
    return false;
  }
  if (contents->size() > max_size) {
    contents->clear();
    *error = "holds more than " + std::to_string(max_size) + " bytes";
    return false;
  }
  return true;
}

}  // namespace tornelle
