// The text files the benchmarks send: lines of 78 characters with CR LF
// ends, so the door sends exactly their bytes.
#ifndef TORNELLE_BENCH_TEXT_FILE_H_
#define TORNELLE_BENCH_TEXT_FILE_H_

#include <cstddef>
#include <string>

namespace tornelle::bench {

/// The first line of every such file, which the far end looks for.
inline constexpr char kTextFileMarker[] = "<<< tornelle bench text file >>>";

/// A text file of exactly `size` bytes (at least 80) that begins with the marker line.
std::string TextFile(size_t size);

/// The 1 MiB text file.
const std::string& MegabyteFile();

}  // namespace tornelle::bench

#endif  // TORNELLE_BENCH_TEXT_FILE_H_
