# SPDX-License-Identifier: MIT
# The tests (-DVANTREL_TESTS=ON): unit and screen tests, end-to-end tests of
# the real program in a pseudo-terminal, the documentation tests and the
# gallery's. The label quick marks what `make quick` runs after each edit:
# every unit and screen test and every end-to-end test but the two long
# ones, the storm soak and the run under valgrind, which measure time and
# memory rather than what the screen shows.

include(CTest)
find_package(GTest REQUIRED)
pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)
include(GoogleTest)
include(cmake/test_locales.cmake)

# The golden files: the help text and whole screens, exactly.
set(VANTREL_GOLDEN_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests/golden)

# Unit and screen tests: the units called directly, the painter drawing into
# a curses screen with no terminal behind it.
file(GLOB UNIT_TEST_SOURCES CONFIGURE_DEPENDS tests/*_test.cpp tests/support/*.cpp)
add_executable(unit_tests ${UNIT_TEST_SOURCES})
target_include_directories(unit_tests PRIVATE tests)
target_compile_definitions(unit_tests PRIVATE VANTREL_GOLDEN_DIR="${VANTREL_GOLDEN_DIR}")
target_link_libraries(unit_tests PRIVATE vantrel_core harness_curses GTest::gtest GTest::gtest_main)
add_dependencies(unit_tests test_locales)
# Test names carry the parameter's name, not the bytes of its value.
gtest_discover_tests(unit_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                     PROPERTIES ENVIRONMENT LOCPATH=${VANTREL_LOCALE_DIR} LABELS quick)

# The kit's screens of the real program: a pseudo-terminal read back
# through libvterm, a tmux pane.
add_library(harness_screen STATIC EXCLUDE_FROM_ALL tests/harness/pty_screen.cpp
                                                   tests/harness/frame.cpp
                                                   tests/harness/tmux_pane.cpp)
# Cross-built, the harness runs under the emulator and so must the program
# it starts: a foreign executable cannot be started directly without the
# kernel's binfmt_misc, which the cross test does not need.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "\" \"" emulator_words)
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/vantrel-emulated
       CONTENT "#!/bin/sh\nexec \"${emulator_words}\" \"$<TARGET_FILE:vantrel>\" \"$@\"\n"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                        WORLD_READ WORLD_EXECUTE)
  target_compile_definitions(harness_screen PUBLIC
                             VANTREL_BINARY="${CMAKE_CURRENT_BINARY_DIR}/vantrel-emulated")
  # What the harness reads in /proc about the program is the host's.
  if(CMAKE_HOST_SYSTEM_PROCESSOR STREQUAL "x86_64")
    target_compile_definitions(harness PUBLIC VANTREL_EMULATED_ON_X86_64=1)
  endif()
else()
  target_compile_definitions(harness_screen PUBLIC VANTREL_BINARY="$<TARGET_FILE:vantrel>")
endif()
target_link_libraries(harness_screen PUBLIC harness PkgConfig::VTERM)
add_dependencies(harness_screen vantrel)

# End-to-end tests: the real program in a pseudo-terminal, read back
# through libvterm.
file(GLOB E2E_TEST_SOURCES CONFIGURE_DEPENDS tests/e2e/*.cpp)
add_executable(e2e_tests ${E2E_TEST_SOURCES})
target_include_directories(e2e_tests PRIVATE tests/e2e)
target_compile_definitions(e2e_tests PRIVATE VANTREL_GOLDEN_DIR="${VANTREL_GOLDEN_DIR}")
target_link_libraries(e2e_tests PRIVATE harness_screen GTest::gtest GTest::gtest_main)
add_dependencies(e2e_tests vantrel)
# Libraries preloaded into the program to give it a fault on purpose (a
# ppoll that breaks the loop's consistency check, a write that makes a
# genuine fault); a test finds tests/e2e/shims/NAME.cpp built at
# VANTREL_SHIM_<NAME>. They are fixtures, not code under test: their faults
# must reach the program rather than a sanitizer's check in the shim.
foreach(shim poll_ready_nothing fault_after_writes)
  add_library(${shim} MODULE tests/e2e/shims/${shim}.cpp)
  target_link_libraries(${shim} PRIVATE ${CMAKE_DL_LIBS})
  if(VANTREL_SANITIZE)
    target_compile_options(${shim} PRIVATE -fno-sanitize=all)
    target_link_options(${shim} PRIVATE -fno-sanitize=all)
  endif()
  string(TOUPPER ${shim} shim_macro)
  target_compile_definitions(e2e_tests PRIVATE VANTREL_SHIM_${shim_macro}="$<TARGET_FILE:${shim}>")
  add_dependencies(e2e_tests ${shim})
endforeach()
# One run under memcheck when valgrind is at hand; a sanitizer build
# cannot run under it.
find_program(VANTREL_VALGRIND_PROGRAM valgrind)
if(VANTREL_VALGRIND_PROGRAM)
  target_compile_definitions(e2e_tests PRIVATE VANTREL_VALGRIND="${VANTREL_VALGRIND_PROGRAM}")
endif()
if(VANTREL_SANITIZE)
  target_compile_definitions(e2e_tests PRIVATE VANTREL_SANITIZED=1)
endif()
set(VANTREL_LONG_E2E_TESTS "Storm/Soak.*:Memcheck.*")
# Job control is read back from an interactive bash in a tmux pane, whose
# notice of a stopped job can lag past the tests' waits on a loaded machine:
# those tests run alone.
set(VANTREL_SERIAL_E2E_TESTS "JobControl.*")
gtest_discover_tests(e2e_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                     TEST_FILTER "-${VANTREL_LONG_E2E_TESTS}:${VANTREL_SERIAL_E2E_TESTS}"
                     PROPERTIES TIMEOUT 120 LABELS quick)
gtest_discover_tests(e2e_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                     TEST_FILTER "${VANTREL_SERIAL_E2E_TESTS}"
                     PROPERTIES TIMEOUT 120 LABELS quick RUN_SERIAL TRUE)
gtest_discover_tests(e2e_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                     TEST_FILTER "${VANTREL_LONG_E2E_TESTS}" PROPERTIES TIMEOUT 120)

include(cmake/doc_tests.cmake)
include(cmake/screenshots.cmake)
