# Front door for the usual jobs; everything else is plain CMake.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
JOBS ?= $(shell nproc)

.PHONY: all build test test-sanitize demo clean format

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

$(SANITIZE_BUILD)/CMakeCache.txt:
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DZALTO_SANITIZE=ON

test-sanitize: $(SANITIZE_BUILD)/CMakeCache.txt
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# Lays out a sample host tree under the build directory and runs the programs on it.
demo: build
	sh demo/run-demo.sh $(BUILD)

# Builds in Release, runs the benchmarks against the floor program and
# writes the figures into BENCHMARKS.md.
.PHONY: bench
bench:
	bash bench/run-bench.sh

# Builds the fuzz targets with clang in build-fuzz and runs each for
# FUZZ_SECONDS, printing executions, coverage and crashes.
FUZZ_SECONDS ?= 60
.PHONY: fuzz
fuzz:
	FUZZ_SECONDS=$(FUZZ_SECONDS) sh fuzz/run-fuzz.sh
