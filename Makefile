# Thin wrapper around CMake and CTest.
BUILD ?= build
ASAN_BUILD ?= build-asan
PACKAGE_BUILD ?= build-package
DEMO_BUILD ?= build-demo
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Most tests wait on the real clock (the door's own pauses, the modem's time)
# and use little processor meanwhile: four run at a time for each job.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 4 )))
CMAKE_FLAGS ?=
# make, make check and make demo build optimised; a build directory set up
# another way is set up again.
BUILD_TYPE ?= RelWithDebInfo

FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_CXX ?= clang++-14

.PHONY: all build check check-fast check-asan tidy bench fuzz package lint-package clean demo demo-caller \
        demo-programs deps-demo deps-check deps-bench deps-package
# Steps run in the order written (each build runs its own jobs in parallel).
.NOTPARALLEL:

all: build

# The Debian packages a target needs, installed when missing (as root) or
# named in a sudo line (otherwise). DEPS=true skips the step.
DEPS ?= scripts/install-deps.sh
deps-demo deps-check deps-bench deps-package:
	@$(DEPS) $(patsubst deps-%,%,$@)

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

# The build type as BUILD_TYPE says, in the build directory $(1).
define keep_build_type
	@grep -qx 'CMAKE_BUILD_TYPE:STRING=$(BUILD_TYPE)' $(1)/CMakeCache.txt || \
	  cmake -S . -B $(1) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)
endef

build: deps-check $(BUILD)/CMakeCache.txt
	$(call keep_build_type,$(BUILD))
	cmake --build $(BUILD) -j $(JOBS)

# Every test but the end-to-end ones (label process): seconds.
check-fast: build
	cd $(BUILD) && ctest --output-on-failure -LE process -j $(JOBS)

check: build
	cd $(BUILD) && ctest --output-on-failure -j $(TEST_JOBS)

$(ASAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(ASAN_BUILD) -DTORNELLE_SANITIZE=ON -DTORNELLE_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)

check-asan: $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(TEST_JOBS)

# The tidy checks of .clang-tidy over the door's and the simulator's sources.
TIDY ?= clang-tidy
tidy: $(BUILD)/CMakeCache.txt
	ls src/*/*.cc src/platform/*/*.cc sim/*.cc | grep -v '_test\.cc$$' | \
	  xargs -P $(JOBS) -n 4 $(TIDY) -p $(BUILD) --quiet

# A whole call-back on the simulator, in this terminal; demo-caller (or
# PLAY=1) makes you the caller. Only the two programs are built, in a
# directory of their own: no tests, no benchmarks, no GoogleTest.
$(DEMO_BUILD)/CMakeCache.txt:
	cmake -S . -B $(DEMO_BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DTORNELLE_TESTS=OFF \
	  -DTORNELLE_BENCH=OFF $(CMAKE_FLAGS)

demo-programs: deps-demo $(DEMO_BUILD)/CMakeCache.txt
	$(call keep_build_type,$(DEMO_BUILD))
	cmake --build $(DEMO_BUILD) -j $(JOBS) --target tornelle tornelle-sim

demo: demo-programs
	BUILD=$(DEMO_BUILD) scripts/demo.sh $(if $(PLAY),--play)

demo-caller: demo-programs
	BUILD=$(DEMO_BUILD) scripts/demo.sh --play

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
bench: deps-bench build
	$(BUILD)/tornelle_bench $(BENCH_ARGS)

# The Debian package, built the Debian way (debian/, dpkg-buildpackage)
# from a copy of the sources in $(PACKAGE_BUILD), where the .deb lands.
# CMAKE_FLAGS reach the build (CI: -DTORNELLE_WERROR=ON).
PACKAGE_COPY = $(PACKAGE_BUILD)/tornelle
LINTIAN ?= lintian -EvIL +pedantic --fail-on error,warning

package: deps-package
	rm -rf $(PACKAGE_BUILD)
	mkdir -p $(PACKAGE_COPY)
	tar -c --exclude-vcs --exclude='./build*' --exclude='./$(PACKAGE_BUILD)' \
	  --exclude='./$(BUILD)' --exclude='./$(DEMO_BUILD)' --exclude='./$(ASAN_BUILD)' \
	  --exclude='./$(FUZZ_BUILD)' . | tar -x -C $(PACKAGE_COPY)
	cd $(PACKAGE_COPY) && TORNELLE_CMAKE_FLAGS='$(CMAKE_FLAGS)' \
	  DEB_BUILD_OPTIONS="parallel=$(JOBS) $$DEB_BUILD_OPTIONS" dpkg-buildpackage -us -uc -b
	@ls -1 $(PACKAGE_BUILD)/tornelle_*.deb

# Debian's checks on the package; an error or a warning fails.
lint-package: package
	$(LINTIAN) $(PACKAGE_BUILD)/tornelle_*.deb

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(PACKAGE_BUILD) $(DEMO_BUILD)
