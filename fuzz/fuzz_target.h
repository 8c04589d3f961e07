// Fuzz targets: each one feeds arbitrary bytes to one input-facing routine
// of the door and checks what must hold whatever the bytes are. A target is
// written once and built two ways: with libFuzzer as a program of its own
// (TORNELLE_FUZZ_MAIN defined: the target becomes LLVMFuzzerTestOneInput),
// and into the test binary, where a registry lets a test replay every seed
// and every input a fuzzer once found.
#ifndef TORNELLE_FUZZ_FUZZ_TARGET_H_
#define TORNELLE_FUZZ_FUZZ_TARGET_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace tornelle {
namespace fuzz {

using TargetFunction = void (*)(const uint8_t* data, size_t size);

/// Every target built into this program, by name (the corpus folder name).
inline std::map<std::string, TargetFunction>& Targets() {
  static std::map<std::string, TargetFunction> targets;
  return targets;
}

/// Adds a target to the registry; returns true so it can seed a static.
inline bool RegisterTarget(const char* name, TargetFunction function) {
  Targets()[name] = function;
  return true;
}

/// Stops the program with a message when a property does not hold; the
/// fuzzer keeps the input that did it.
[[noreturn]] inline void PropertyFailed(const char* property, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, property);
  std::abort();
}

}  // namespace fuzz
}  // namespace tornelle

#define FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : ::tornelle::fuzz::PropertyFailed(#condition, __FILE__, __LINE__))

#ifdef TORNELLE_FUZZ_MAIN
#define TORNELLE_FUZZ_ENTRY(name, function)                                 \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { \
    function(data, size);                                                   \
    return 0;                                                               \
  }
#else
#define TORNELLE_FUZZ_ENTRY(name, function)              \
  [[maybe_unused]] static const bool name##_registered = \
      ::tornelle::fuzz::RegisterTarget(#name, function);
#endif

/// Defines the target `name`: a function of the input bytes `data`, `size`.
#define FUZZ_TARGET(name)                                    \
  static void name##_fuzz(const uint8_t* data, size_t size); \
  TORNELLE_FUZZ_ENTRY(name, name##_fuzz)                     \
  static void name##_fuzz(const uint8_t* data, size_t size)

#endif  // TORNELLE_FUZZ_FUZZ_TARGET_H_
