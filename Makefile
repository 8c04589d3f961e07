# Thin wrapper around CMake and CTest.
BUILD ?= build
ASAN_BUILD ?= build-asan
PACKAGE_BUILD ?= build-package
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_CXX ?= clang++-14

.PHONY: all build check check-asan tidy bench fuzz package clean demo demo-caller

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

check: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

$(ASAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(ASAN_BUILD) -DTORNELLE_SANITIZE=ON -DTORNELLE_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)

check-asan: $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# The tidy checks of .clang-tidy over the door's and the simulator's sources.
TIDY ?= clang-tidy
tidy: $(BUILD)/CMakeCache.txt
	ls src/*/*.cc src/platform/*/*.cc sim/*.cc | grep -v '_test\.cc$$' | \
	  xargs -P $(JOBS) -n 4 $(TIDY) -p $(BUILD) --quiet

# A whole call-back on the simulator, in this terminal; demo-caller (or
# PLAY=1) makes you the caller.
demo: build
	BUILD=$(BUILD) scripts/demo.sh $(if $(PLAY),--play)

demo-caller: build
	BUILD=$(BUILD) scripts/demo.sh --play

# Each libFuzzer target runs FUZZ_SECONDS on its seeds; what it adds to
# the corpus stays in $(FUZZ_BUILD)/corpus, crashes in $(FUZZ_BUILD)/findings.
$(FUZZ_BUILD)/CMakeCache.txt:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DTORNELLE_FUZZ=ON \
	  -DTORNELLE_TESTS=OFF -DTORNELLE_BENCH=OFF $(CMAKE_FLAGS)

fuzz: $(FUZZ_BUILD)/CMakeCache.txt
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	fuzz/run_fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The benchmarks, ending with the table of figures (docs/benchmarks.md);
# BENCH_QUICK=1 for a short run, BENCH_ARGS for Google Benchmark's options
# (BENCH_ARGS=--benchmark_filter=Scan).
BENCH_ARGS ?=
bench: build
	$(BUILD)/tornelle_bench $(BENCH_ARGS)

# The Debian package, from a release build without tests or benchmarks.
$(PACKAGE_BUILD)/CMakeCache.txt:
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=Release -DTORNELLE_TESTS=OFF -DTORNELLE_BENCH=OFF $(CMAKE_FLAGS)

package: $(PACKAGE_BUILD)/CMakeCache.txt
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack -G DEB
	@ls -1 $(PACKAGE_BUILD)/*.deb

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(PACKAGE_BUILD)
