/*
 * Makes a uniquely named directory under /tmp, writes and reads whole files in it by name, and
 * deletes the tree when the object goes.
 */
#include "bench/node_directory.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace tornelle::bench {

NodeDirectory::NodeDirectory() {
  char pattern[] = "/tmp/tornelle-bench-XXXXXX";
  if (mkdtemp(pattern) != nullptr) {
    path_ = pattern;
  }
}

NodeDirectory::~NodeDirectory() {
  std::error_code ignored;
  if (!path_.empty()) {
    std::filesystem::remove_all(path_, ignored);
  }
}

bool NodeDirectory::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing before the check brings out write errors the stream's buffer would hide; a failed
  // open also yields false here.
  return static_cast<bool>(out.flush());
}

std::string NodeDirectory::Read(const std::string& name) const {
  std::ifstream in(PathOf(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace tornelle::bench
