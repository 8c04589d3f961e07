// Replays every seed and every input a fuzzer once found through its
// target, so that what was mended stays mended without a fuzzing build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_target.h"

namespace tornelle {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = fs::path(TORNELLE_SOURCE_DIR) / "fuzz" / "corpus";

std::string ReadAll(const fs::path& path) {
  // Binary mode hands the target the exact bytes of the file, with no line-end translation.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FuzzCorpusTest : public testing::TestWithParam<std::string> {};

TEST_P(FuzzCorpusTest, EveryKeptInputHoldsItsProperties) {
  // The parameters come from the same registry, so at() finds each name.
  const fuzz::TargetFunction target = fuzz::Targets().at(GetParam());
  const fs::path folder = kCorpus / GetParam();
  // A registered target without a corpus folder of its name fails here.
  ASSERT_TRUE(fs::is_directory(folder)) << folder;
  int inputs = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().string());
    const std::string bytes = ReadAll(entry.path());
    // A property that does not hold aborts the whole test program, because FUZZ_CHECK calls abort.
    target(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ++inputs;
  }
  EXPECT_GT(inputs, 0) << "no seeds for " << GetParam();
}

// GoogleTest evaluates this when it is initialised in main, after the static registrations of the
// targets have run.
std::vector<std::string> TargetNames() {
  std::vector<std::string> names;
  for (const auto& [name, function] : fuzz::Targets()) names.push_back(name);
  return names;
}

// Target names are parts of C++ identifiers, so they meet GoogleTest's rule for test name
// suffixes.
INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpusTest, testing::ValuesIn(TargetNames()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tornelle
