// A scratch directory for one run of the door (a board's node directory)
// or for the benchmarks' shared data files; removed with all it holds.
#ifndef TORNELLE_BENCH_NODE_DIRECTORY_H_
#define TORNELLE_BENCH_NODE_DIRECTORY_H_

#include <string>

namespace tornelle::bench {

class NodeDirectory {
 public:
  NodeDirectory();
  ~NodeDirectory();
  NodeDirectory(const NodeDirectory&) = delete;
  NodeDirectory& operator=(const NodeDirectory&) = delete;

  /// False when the directory could not be made.
  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  std::string PathOf(const std::string& name) const { return path_ + "/" + name; }
  bool Write(const std::string& name, const std::string& bytes) const;
  /// The file's contents, empty when it cannot be read.
  std::string Read(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace tornelle::bench

#endif  // TORNELLE_BENCH_NODE_DIRECTORY_H_
