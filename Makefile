# Front door for the usual jobs; everything else is plain CMake.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
JOBS ?= $(shell nproc)

.PHONY: all build test test-sanitize test-deps demo clean format format-check lint package install

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# What the tests need beyond Debian's packages: axe-core, the page's
# accessibility checker, fetched from the npm registry in the version
# tests/axe-core.pin names and checked against its digest, into
# /usr/local/share/zalto-tests (hence sudo), where the tests look for it.
test-deps:
	$(SUDO) sh tests/fetch-axe-core.sh

$(SANITIZE_BUILD)/CMakeCache.txt:
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DZALTO_SANITIZE=ON

test-sanitize: $(SANITIZE_BUILD)/CMakeCache.txt
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

# Every folder a target here builds into.
clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(PACKAGE_BUILD) $(LINT_BUILD) build-bench build-fuzz zalto_*.deb

# The style is clang-format 14's reading of .clang-format (Debian's
# clang-format-14 package); another version may lay the same code out
# otherwise, so the version is pinned.
CLANG_FORMAT ?= clang-format-14
FORMATTED = $$(git ls-files '*.cpp' '*.h')

format:
	$(CLANG_FORMAT) -i $(FORMATTED)

format-check:
	$(CLANG_FORMAT) --dry-run --Werror $(FORMATTED)

# clang-tidy 14 (Debian's clang-tidy-14) with the checks of .clang-tidy on
# every source: the programs, the tool, the tests, the benchmarks and the
# fuzz targets, all at once. It reads the compile commands of a folder that
# is only configured, never built, with clang 14, which the fuzz targets
# need and whose options clang-tidy knows.
CLANG_TIDY ?= clang-tidy-14
RUN_CLANG_TIDY ?= run-clang-tidy-14
LINT_BUILD ?= build-lint

lint:
	cmake -S . -B $(LINT_BUILD) -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14 \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZALTO_BENCH=ON -DZALTO_FUZZ=ON >/dev/null
	$(RUN_CLANG_TIDY) -clang-tidy-binary $$(command -v $(CLANG_TIDY)) -p $(LINT_BUILD) -j $(JOBS) -quiet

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

# The Debian package zalto_<version>_<arch>.deb, built in Release with its
# manual pages, copied to the top folder.
PACKAGE_BUILD ?= build-package
package:
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=Release -DZALTO_TESTS=OFF -DZALTO_PACKAGE=ON
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	rm -f $(PACKAGE_BUILD)/zalto_*.deb
	cd $(PACKAGE_BUILD) && cpack -G DEB
	cp $(PACKAGE_BUILD)/zalto_*.deb .

# From source, without the package: the programs stripped into $(PREFIX)/bin.
# The list of installed files that cmake leaves in the build folder is
# given back to the user who built it.
PREFIX ?= /usr/local
SUDO := $(if $(filter 0,$(shell id -u)),,sudo)
install: build
	$(SUDO) cmake --install $(BUILD) --prefix $(PREFIX) --strip
	$(SUDO) chown $$(id -u):$$(id -g) $(BUILD)/install_manifest.txt
