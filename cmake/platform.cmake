# SPDX-License-Identifier: MIT
# What the C library and the system provide, checked rather than assumed
# from the system's name; src/platform.cpp acts on the answers. Defines the
# target vantrel_platform, which carries ncursesw, the maths library and the
# answers' compile definitions.
include(CheckCXXSymbolExists)
include(CheckCXXSourceRuns)

option(VANTREL_FORCE_POLL "Wait with poll even where the C library has ppoll" OFF)
option(VANTREL_BSD_GETOPT "Use libbsd's getopt with optreset, as the BSDs' C libraries have" OFF)

add_library(vantrel_platform INTERFACE)
target_compile_definitions(vantrel_platform INTERFACE _XOPEN_SOURCE_EXTENDED=1 NCURSES_WIDECHAR=1)

# ncurses with wide characters: by pkg-config where there is one (Debian,
# Fedora, Alpine, Arch, Homebrew's with its PKG_CONFIG_PATH), else by
# CMake's own search (the BSDs' ncurses in the base system).
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(NCURSESW QUIET IMPORTED_TARGET ncursesw)
endif()
if(NCURSESW_FOUND)
  target_link_libraries(vantrel_platform INTERFACE PkgConfig::NCURSESW)
  message(STATUS "vantrel: ncursesw ${NCURSESW_VERSION} found by pkg-config")
else()
  set(CURSES_NEED_NCURSES TRUE)
  set(CURSES_NEED_WIDE TRUE)
  find_package(Curses QUIET)
  if(NOT CURSES_FOUND)
    message(FATAL_ERROR
      "vantrel needs ncurses with wide-character support (ncursesw) and its terminfo "
      "library, and found neither a pkg-config file 'ncursesw' nor the library itself. "
      "Install it (Debian, Ubuntu: libncurses-dev; Fedora: ncurses-devel; Alpine: "
      "ncurses-dev; Arch: ncurses; macOS: brew install ncurses, then set PKG_CONFIG_PATH "
      "to its lib/pkgconfig), or name its directory in CMAKE_PREFIX_PATH.")
  endif()
  target_include_directories(vantrel_platform INTERFACE ${CURSES_INCLUDE_DIRS})
  target_link_libraries(vantrel_platform INTERFACE ${CURSES_LIBRARIES})
  message(STATUS "vantrel: ncurses found by CMake's search: ${CURSES_LIBRARIES}")
endif()
find_library(VANTREL_MATH_LIBRARY m)
if(VANTREL_MATH_LIBRARY)
  target_link_libraries(vantrel_platform INTERFACE ${VANTREL_MATH_LIBRARY})
endif()

# getopt: libbsd's stands in here for the BSDs', declaring optreset in its
# overlay of <unistd.h>.
set(CMAKE_REQUIRED_QUIET ON)
# Compiled as src/platform.cpp is, which asks for the library's extensions.
set(CMAKE_REQUIRED_DEFINITIONS -D_GNU_SOURCE -D_DARWIN_C_SOURCE)
# The answers about getopt depend on whose getopt is linked: switched, the
# option asks again rather than keeping the other library's answers.
if(NOT "${VANTREL_BSD_GETOPT}" STREQUAL "${VANTREL_GETOPT_CHECKED_FOR}")
  foreach(answer VANTREL_HAVE_OPTRESET VANTREL_GETOPT_REORDERS VANTREL_GETOPT_REORDERS_COMPILED
                 VANTREL_GETOPT_REORDERS_EXITCODE)
    unset(${answer} CACHE)
  endforeach()
  set(VANTREL_GETOPT_CHECKED_FOR "${VANTREL_BSD_GETOPT}" CACHE INTERNAL "")
endif()
if(VANTREL_BSD_GETOPT)
  if(NOT PKG_CONFIG_FOUND)
    message(FATAL_ERROR "VANTREL_BSD_GETOPT needs pkg-config and libbsd (Debian: libbsd-dev)")
  endif()
  pkg_check_modules(LIBBSD REQUIRED IMPORTED_TARGET libbsd-overlay)
  target_link_libraries(vantrel_platform INTERFACE PkgConfig::LIBBSD)
  set(CMAKE_REQUIRED_FLAGS "${LIBBSD_CFLAGS}")
  string(REPLACE ";" " " CMAKE_REQUIRED_FLAGS "${CMAKE_REQUIRED_FLAGS}")
  set(CMAKE_REQUIRED_LIBRARIES ${LIBBSD_LINK_LIBRARIES})
endif()
check_cxx_symbol_exists(optreset "unistd.h" VANTREL_HAVE_OPTRESET)
if(VANTREL_BSD_GETOPT AND NOT VANTREL_HAVE_OPTRESET)
  message(FATAL_ERROR "VANTREL_BSD_GETOPT: libbsd's <unistd.h> declares no optreset")
endif()
# Whether getopt reorders the words, taking an option after an operand
# (glibc's does, and so does libbsd's, which calls it), is a behaviour, not a
# declaration: a program finds out, run under the emulator when cross-built.
# POSIXLY_CORRECT in the build's environment would hide it.
unset(ENV{POSIXLY_CORRECT})
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  # Nothing to run it on (and CMake 3.25's try_run crashes then): a library
  # without optreset is taken for glibc.
  if(NOT VANTREL_HAVE_OPTRESET)
    set(VANTREL_GETOPT_REORDERS 1)
  endif()
else()
  check_cxx_source_runs([=[
#include <unistd.h>
int main() {
  char program[] = "x", word[] = "word", option[] = "-b";
  char* argv[] = {program, word, option, nullptr};
  opterr = 0;
  return getopt(3, argv, "b") == 'b' ? 0 : 1;
}]=] VANTREL_GETOPT_REORDERS)
endif()
if(VANTREL_HAVE_OPTRESET)
  target_compile_definitions(vantrel_platform INTERFACE VANTREL_HAVE_OPTRESET=1)
  set(restart "optreset")
else()
  set(restart "optind = 0")
endif()
if(VANTREL_GETOPT_REORDERS)
  target_compile_definitions(vantrel_platform INTERFACE VANTREL_GETOPT_REORDERS=1)
  message(STATUS "vantrel: getopt's scan restarts with ${restart}; \"+\" stops its reordering")
else()
  message(STATUS "vantrel: getopt's scan restarts with ${restart}; it does not reorder")
endif()

unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LIBRARIES)

# The wait.
check_cxx_symbol_exists(ppoll "poll.h" VANTREL_HAVE_PPOLL)
if(VANTREL_HAVE_PPOLL AND NOT VANTREL_FORCE_POLL)
  target_compile_definitions(vantrel_platform INTERFACE VANTREL_HAVE_PPOLL=1)
  message(STATUS "vantrel: the loop waits with ppoll")
else()
  message(STATUS "vantrel: the loop waits with poll")
endif()

# The fault handler's stack: the least a signal frame needs, where the C
# library tells it at run time.
check_cxx_symbol_exists(_SC_MINSIGSTKSZ "unistd.h" VANTREL_HAVE_SC_MINSIGSTKSZ)
if(VANTREL_HAVE_SC_MINSIGSTKSZ)
  target_compile_definitions(vantrel_platform INTERFACE VANTREL_HAVE_SC_MINSIGSTKSZ=1)
endif()
unset(CMAKE_REQUIRED_DEFINITIONS)
unset(CMAKE_REQUIRED_QUIET)
