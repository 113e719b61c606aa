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
#   make check-cross  build for i386, armhf, arm64, ppc64el, s390x, mips64el,
#                   armel and mipsel (Debian 12's release architectures) with
#                   Debian's cross compilers and run the unit, screen and a
#                   handful of end-to-end tests under qemu-user (build-cross/)
#   make check-platforms  the four below, each in a build tree of its own: the
#                   paths other systems take, stood in for on this machine
#   make check-bsd-getopt  libbsd's getopt, restarted with optreset as on the
#                   BSDs and macOS: the command-line tests, then every unit
#                   and screen test (build-bsd-getopt/)
#   make check-poll the wait with poll in the place of ppoll: every unit and
#                   end-to-end test, plain and under ASan and UBSan
#                   (build-poll/, build-poll-san/)
#   make check-libcxx  clang++ with libc++, the compiler and C++ library of
#                   macOS and FreeBSD (GoogleTest built with them): every test
#                   of make check, plain and under ASan and UBSan
#                   (build-libcxx/, build-libcxx-san/)
#   make check-symbols  every C-library function the program imports is a
#                   POSIX name (tools/posix-names.txt)
#   make format     format the sources with clang-format
#   make clean      remove every build directory

PREFIX ?= /usr/local
comma := ,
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
	rm -rf $(BUILD) $(SAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD) $(CROSS_BUILD) $(PLATFORM_BUILDS)

# The cross test (tools/cross-test, which installs what it needs through
# tools/cross-deps): one line per architecture, in build-cross/ARCH.
#   make check-cross                      every architecture
#   make check-cross CROSS_ARCHES=s390x   some of them
CROSS_BUILD ?= build-cross
CROSS_ARCHES ?= i386 armhf arm64 ppc64el s390x mips64el armel mipsel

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

# The paths that other systems take, each in a build tree of its own here:
# libbsd's getopt stands in for the BSDs' and macOS's, a build that waits
# with poll for the systems without ppoll, clang with libc++ for macOS's and
# FreeBSD's compiler and C++ library. The Debian package tests (doc_deb_*)
# are left out of these trees: the package is built by dpkg-buildpackage with
# the system's compiler and flags, whatever the tree, so they would only
# repeat make check's.
BSD_BUILD ?= build-bsd-getopt
POLL_BUILD ?= build-poll
POLL_SAN_BUILD ?= build-poll-san
LIBCXX_BUILD ?= build-libcxx
LIBCXX_SAN_BUILD ?= build-libcxx-san
PLATFORM_BUILDS = $(BSD_BUILD) $(POLL_BUILD) $(POLL_SAN_BUILD) $(LIBCXX_BUILD) $(LIBCXX_SAN_BUILD)
PLATFORM_EXCLUDE = -E '^doc_deb_'
SAN_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# DWARF 4: Debian 12's valgrind cannot read the DWARF 5 that clang 14 writes
# by default, and the memcheck test runs the program under it.
LIBCXX_FLAGS = -stdlib=libc++ -gdwarf-4

# $(call platform_tree,DIR,CMAKE OPTIONS,PATTERN): configures DIR again (cheap
# when nothing changed, and it shows what the configure step chose), then
# makes sure what it printed ("-- vantrel:" lines) or its cache matches
# PATTERN, so that a tree which silently fell back to this machine's own
# path fails instead of passing.
platform_tree = mkdir -p $(1) && \
  { cmake -S . -B $(1) -DVANTREL_TESTS=ON -DVANTREL_WERROR=$(WERROR) $(2) >$(1)/configure.log 2>&1; \
    status=$$?; grep -e '^-- vantrel:' -e 'compiler identification' $(1)/configure.log; \
    [ $$status -eq 0 ] || { cat $(1)/configure.log; rm -f $(1)/CMakeCache.txt; exit 1; }; } && \
  { cat $(1)/configure.log $(1)/CMakeCache.txt | grep -q -e '$(3)' || \
    { echo "$(1): the configure step did not choose what this tree is for ($(3))" >&2; exit 1; }; }

# $(call platform_ctest,DIR,CTEST OPTIONS,ENVIRONMENT)
platform_ctest = cd $(1) && { $(3) ctest $(CTEST_FLAGS) --output-junit "$$PWD/Testing/junit.xml" $(2); \
  status=$$?; $(CURDIR)/tools/test-skips Testing/junit.xml; exit $$status; }

# $(call gtest_for,DIR,COMPILER FLAGS): GoogleTest from Debian's sources
# built into DIR/gtest with clang++ and libc++, as a C++ library's ABI wants
# (tools/cross-test does the same per architecture).
gtest_for = [ -f $(1)/gtest/.complete ] || { \
  cmake -S /usr/src/googletest -B $(1)/gtest-build -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="$(2)" -DBUILD_GMOCK=OFF -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX=$(abspath $(1))/gtest >$(1)/gtest.log 2>&1 && \
  cmake --build $(1)/gtest-build -j $(JOBS) >>$(1)/gtest.log 2>&1 && \
  cmake --install $(1)/gtest-build >>$(1)/gtest.log 2>&1 && touch $(1)/gtest/.complete; } || \
  { cat $(1)/gtest.log; echo "$(1): GoogleTest did not build" >&2; exit 1; }

.PHONY: check-platforms check-bsd-getopt check-poll check-poll-plain check-poll-san \
	check-libcxx check-libcxx-plain check-libcxx-san check-symbols deps-bsd deps-libcxx

check-platforms: check-symbols check-bsd-getopt check-poll check-libcxx

deps-bsd:
	@tools/check-deps program test bsd

deps-libcxx:
	@tools/check-deps program test libcxx

check-bsd-getopt: | deps-bsd
	@$(call platform_tree,$(BSD_BUILD),-DVANTREL_BSD_GETOPT=ON,^-- vantrel: .*scan restarts with optreset)
	cmake --build $(BSD_BUILD) -j $(JOBS) --target vantrel unit_tests e2e_tests
	@$(call platform_ctest,$(BSD_BUILD),-R '^(SettingsCommandLine|CommandLine)\.')
	@# Then every unit and screen test: the screens must not change with the getopt.
	cd $(BSD_BUILD) && LOCPATH=$$PWD/locale ./unit_tests --gtest_brief=1 --gtest_color=no

check-poll: check-poll-plain check-poll-san

check-poll-plain: | deps-test
	@$(call platform_tree,$(POLL_BUILD),-DVANTREL_FORCE_POLL=ON,^-- vantrel: the loop waits with poll$$)
	cmake --build $(POLL_BUILD) -j $(JOBS)
	@$(call platform_ctest,$(POLL_BUILD),$(PLATFORM_EXCLUDE))

check-poll-san: | deps-test
	@$(call platform_tree,$(POLL_SAN_BUILD),-DVANTREL_FORCE_POLL=ON -DVANTREL_SANITIZE=ON \
	  -DCMAKE_BUILD_TYPE=Debug,^-- vantrel: the loop waits with poll$$)
	cmake --build $(POLL_SAN_BUILD) -j $(JOBS)
	@$(call platform_ctest,$(POLL_SAN_BUILD),$(PLATFORM_EXCLUDE),$(SAN_ENV))

check-libcxx: check-libcxx-plain check-libcxx-san

check-libcxx-plain: | deps-libcxx
	@mkdir -p $(LIBCXX_BUILD) && $(call gtest_for,$(LIBCXX_BUILD),$(LIBCXX_FLAGS))
	@$(call platform_tree,$(LIBCXX_BUILD),-DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_CXX_FLAGS="$(LIBCXX_FLAGS)" -DGTest_DIR=$(abspath $(LIBCXX_BUILD))/gtest/lib/cmake/GTest,^CMAKE_CXX_COMPILER:.*clang++$$)
	cmake --build $(LIBCXX_BUILD) -j $(JOBS)
	@$(call platform_ctest,$(LIBCXX_BUILD),$(PLATFORM_EXCLUDE))

# Its GoogleTest instrumented as well: libc++ marks the unused part of a
# vector for AddressSanitizer, and a vector filled by uninstrumented code
# would look overflowed to instrumented code that reads it.
check-libcxx-san: | deps-libcxx
	@mkdir -p $(LIBCXX_SAN_BUILD) && \
	  $(call gtest_for,$(LIBCXX_SAN_BUILD),$(LIBCXX_FLAGS) -fsanitize=address$(comma)undefined)
	@$(call platform_tree,$(LIBCXX_SAN_BUILD),-DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_CXX_FLAGS="$(LIBCXX_FLAGS)" -DVANTREL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
	  -DGTest_DIR=$(abspath $(LIBCXX_SAN_BUILD))/gtest/lib/cmake/GTest,^CMAKE_CXX_COMPILER:.*clang++$$)
	cmake --build $(LIBCXX_SAN_BUILD) -j $(JOBS)
	@$(call platform_ctest,$(LIBCXX_SAN_BUILD),$(PLATFORM_EXCLUDE),$(SAN_ENV))

# The program that make builds, and the checker's own test on small programs.
check-symbols: build
	tools/check-symbols $(BUILD)/vantrel
	sh tests/doc/check_symbols.sh $(CURDIR)
