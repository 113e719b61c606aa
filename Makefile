# SPDX-License-Identifier: MIT
# Everyday commands; CMake does the building. Each target first installs the
# Debian packages it needs that are missing (tools/check-deps; NO_INSTALL=1
# only says which): the program's own for make, make demo and make install,
# the test packages as well for make check and the other developer targets.
#   make            build vantrel into build/ (the program only, no tests)
#   make demo       build and run vantrel on the demo feed (ARGS="-b -2 -C dark1")
#   make check      build and run every test, then again under ASan and UBSan
#   make quick      after an edit: the unit, screen and end-to-end tests, in
#                   build/, without the packages, the sanitizers, the soak and
#                   memcheck (26 to 33 s after touching src/paint.cpp on 2
#                   cores at load average 7 to 11)
#   make install    install under PREFIX (default /usr/local), honouring DESTDIR
#   make package    the Debian package, build/vantrel_<version>_<arch>.deb
#                   (ARCH=armhf: cross-built for that architecture)
#   make bench      build and run the benchmarks (Google Benchmark, libbenchmark-dev)
#   make bench-flood  the whole program in a pseudo-terminal: flood, steady and idle
#                   figures, the last two beside the floor program's
#   make bench-peer   the same beside feedgnuplot (feedgnuplot, gnuplot-nox)
#   make check-cross  build for i386, armhf, arm64, ppc64el, s390x and mips64el
#                   with Debian's cross compilers and run the unit, screen and a
#                   handful of end-to-end tests under qemu-user (build-cross/)
#   make format     format the sources with clang-format
#   make clean      remove every build directory

PREFIX ?= /usr/local
BUILD ?= build
SAN_BUILD ?= build-san
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
ARGS ?=
FEED_ARGS ?= $(if $(filter -2%,$(ARGS)),-2,)
CTEST_FLAGS ?= --output-on-failure -j $(JOBS)
# Compiler warnings are errors in every tree make configures; CMake's own
# default leaves them warnings. WERROR=OFF is for building (or installing)
# with a newer compiler, which warns where the project's does not.
WERROR ?= ON

# $(call werror,DIR): a build tree configured before, or by hand, is switched
# to $(WERROR) before it builds; checked like VANTREL_TESTS below, since make
# configures a tree only when it has no cache.
werror = grep -qs '^VANTREL_WERROR:BOOL=$(WERROR)$$' $(1)/CMakeCache.txt || \
  cmake -S . -B $(1) -DVANTREL_WERROR=$(WERROR) || { rm -f $(1)/CMakeCache.txt; exit 1; }

.PHONY: all build demo check quick test test-san tests-build deps deps-test deps-package deps-fuzz install \
	format clean bench

all: build

deps:
	@tools/check-deps program

deps-test:
	@tools/check-deps program test

deps-package:
	@tools/check-deps program package$(if $(ARCH), cross-$(ARCH))

deps-fuzz:
	@tools/check-deps program fuzz

# A configure step that fails leaves no cache behind, so the next make
# configures again instead of building in a half-made tree. A new build tree
# is made without the tests; the test targets switch them on.
$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) -DVANTREL_TESTS=OFF \
	  -DVANTREL_WERROR=$(WERROR) || { rm -f $@; exit 1; }

build: $(BUILD)/CMakeCache.txt
	@$(call werror,$(BUILD))
	cmake --build $(BUILD) -j $(JOBS) --target program

demo: build
	$(BUILD)/vantrel-demo-feed $(FEED_ARGS) | $(BUILD)/vantrel $(ARGS)

# The build tree, switched to the tests when it was made without them.
tests_on = grep -qs '^VANTREL_TESTS:BOOL=ON$$' $(BUILD)/CMakeCache.txt || \
  cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) -DVANTREL_TESTS=ON \
    -DVANTREL_WERROR=$(WERROR) || { rm -f $(BUILD)/CMakeCache.txt; exit 1; }

# The build tree with the tests switched on, and everything in it built.
tests-build: | deps-test
	@$(tests_on)
	@$(call werror,$(BUILD))
	cmake --build $(BUILD) -j $(JOBS)

# The loop after an edit: only the two test programs (and the program and
# fixtures they run) are built, and only the tests labelled quick run (see
# cmake/tests.cmake). Those tests mostly wait for a terminal (a few seconds
# of CPU in a run of half a minute), so twice as many run at once as there
# are cores.
QUICK_JOBS ?= $(shell echo $$(( 2 * $(JOBS) )))
quick: | deps-test
	@$(tests_on)
	@$(call werror,$(BUILD))
	cmake --build $(BUILD) -j $(JOBS) --target unit_tests e2e_tests
	cd $(BUILD) && ctest --output-on-failure -j $(QUICK_JOBS) -L quick

# ctest's summary names skipped tests without their reasons; tools/test-skips
# adds them, from the JUnit report.
test: tests-build
	cd $(BUILD) && { ctest $(CTEST_FLAGS) --output-junit "$$PWD/Testing/junit.xml"; status=$$?; \
	  $(CURDIR)/tools/test-skips Testing/junit.xml; exit $$status; }

$(SAN_BUILD)/CMakeCache.txt: | deps-test
	cmake -S . -B $(SAN_BUILD) -DVANTREL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
	  -DVANTREL_WERROR=$(WERROR) || { rm -f $@; exit 1; }

test-san: $(SAN_BUILD)/CMakeCache.txt | deps-test
	@$(call werror,$(SAN_BUILD))
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest $(CTEST_FLAGS) \
	  --output-junit "$$PWD/Testing/junit.xml"; status=$$?; \
	  $(CURDIR)/tools/test-skips Testing/junit.xml; exit $$status

check: test test-san

BENCH_BUILD ?= build-bench
BENCH_RUNS ?= 5

.PHONY: bench-build bench-flood bench-peer deps-bench

deps-bench:
	@tools/check-deps program bench

bench-build: | deps-bench
	cmake -S . -B $(BENCH_BUILD) -DVANTREL_BENCH=ON -DVANTREL_TESTS=OFF -DCMAKE_BUILD_TYPE=Release \
	  -DVANTREL_WERROR=$(WERROR) || \
	  { rm -f $(BENCH_BUILD)/CMakeCache.txt; exit 1; }
	cmake --build $(BENCH_BUILD) -j $(JOBS)

bench: bench-build
	$(BENCH_BUILD)/parse_bench
	$(BENCH_BUILD)/paint_bench
	$(BENCH_BUILD)/alloc_count

# The whole program in a pseudo-terminal (see doc/performance.md): floods at
# 80x24 and at 200x50 in braille mode; a steady 100 samples a second at both
# sizes, 20 s; 30 s idle. The steady and idle runs alternate with the floor
# program's, three times, and end with the ratios.
bench-flood: bench-build
	$(BENCH_BUILD)/flood --runs $(BENCH_RUNS) -- $(BENCH_BUILD)/vantrel
	$(BENCH_BUILD)/flood --runs $(BENCH_RUNS) --cols 200 --rows 50 --samples 2000000 -- $(BENCH_BUILD)/vantrel -b
	$(BENCH_BUILD)/flood --runs 3 --steady 100 --seconds 20 --floor $(BENCH_BUILD)/floor -- $(BENCH_BUILD)/vantrel
	$(BENCH_BUILD)/flood --runs 3 --steady 100 --seconds 20 --cols 200 --rows 50 --floor $(BENCH_BUILD)/floor -- $(BENCH_BUILD)/vantrel -b
	$(BENCH_BUILD)/flood --runs 3 --idle 30 --floor $(BENCH_BUILD)/floor -- $(BENCH_BUILD)/vantrel

# Beside feedgnuplot and gnuplot's dumb terminal (feedgnuplot, gnuplot-nox).
bench-peer: bench-build
	@tools/check-deps peer
	bench/peer.sh $(BENCH_BUILD) 3 20

install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

format:
	clang-format -i $$(git ls-files "*.cpp" "*.h")

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD) $(CROSS_BUILD)

# The cross test (tools/cross-test, which installs what it needs through
# tools/cross-deps): one line per architecture, in build-cross/ARCH.
#   make check-cross                      every architecture
#   make check-cross CROSS_ARCHES=s390x   some of them
CROSS_BUILD ?= build-cross
CROSS_ARCHES ?= i386 armhf arm64 ppc64el s390x mips64el

.PHONY: check-cross

check-cross:
	CROSS_BUILD=$(CROSS_BUILD) JOBS=$(JOBS) tools/cross-test $(CROSS_ARCHES)

# Fuzzing, with clang in a build of its own:
#   make fuzz       replay fuzz/regressions, then run each target FUZZ_SECONDS (60)
#   make fuzz-ci    the same, FUZZ_SECONDS 15, failing when a target crashes
FUZZ_BUILD ?= build-fuzz

.PHONY: fuzz fuzz-ci fuzz-build

$(FUZZ_BUILD)/CMakeCache.txt: | deps-fuzz
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DVANTREL_FUZZ=ON -DVANTREL_TESTS=OFF \
	  -DVANTREL_WERROR=$(WERROR) || { rm -rf $(FUZZ_BUILD); exit 1; }

fuzz-build: $(FUZZ_BUILD)/CMakeCache.txt
	@$(call werror,$(FUZZ_BUILD))
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target input_fuzz cmdline_fuzz paint_fuzz

fuzz: fuzz-build
	fuzz/run.sh $(FUZZ_BUILD) $(or $(FUZZ_SECONDS),60) report

fuzz-ci: fuzz-build
	fuzz/run.sh $(FUZZ_BUILD) $(or $(FUZZ_SECONDS),15) ci

# Debian packages of the program, its manual page, shell completions,
# copyright file and changelog, built by dpkg-buildpackage and debhelper from
# packaging/debian in a copy of the sources (tools/deb-package), the same
# bytes wherever it is built; the build's jobs are JOBS unless
# DEB_BUILD_OPTIONS has parallel=N:
#   make package    $(BUILD)/vantrel_<version>_<arch>.deb, its debug symbols
#                   vantrel-dbgsym_<version>_<arch>.deb, .buildinfo and .changes
#   make package ARCH=armhf   the same cross-built for another architecture
.PHONY: package

ARCH ?=
DEB_BUILD_OPTIONS ?=
package: $(BUILD)/CMakeCache.txt | deps-package
	VANTREL_DEB_ARCH=$(ARCH) \
	  DEB_BUILD_OPTIONS="$(strip $(DEB_BUILD_OPTIONS) $(if $(findstring parallel=,$(DEB_BUILD_OPTIONS)),,parallel=$(JOBS)))" \
	  cmake --build $(BUILD) --target deb

# The README gallery, drawn by the program itself in a pseudo-terminal:
#   make screenshots    draw doc/screenshots/*.txt and *.svg again, rewriting
#                       only those that the program now draws differently
.PHONY: screenshots

screenshots: tests-build
	$(BUILD)/vantrel-screenshot --out doc/screenshots
