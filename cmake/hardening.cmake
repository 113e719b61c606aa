# SPDX-License-Identifier: MIT
# What dpkg-buildflags gives a package with hardening=+all: position
# independent executables, the strong stack protector, stack clash and
# control-flow protection (from dpkg 1.22; Debian 12's dpkg gives neither),
# _FORTIFY_SOURCE=2 where the build optimises (it needs optimisation), and
# read-only relocations with immediate binding. Each
# flag only where the compiler and linker take it (-fcf-protection is x86
# only). Not in the sanitizer and fuzzing builds, which have their own
# instrumentation, nor in the Debian package's build (packaging/debian/rules),
# which takes its flags from dpkg-buildflags alone, so that a distribution's
# choices (DEB_BUILD_MAINT_OPTIONS) are the ones that count.
if(VANTREL_HARDENING AND NOT VANTREL_SANITIZE AND NOT VANTREL_FUZZ)
  include(CheckCXXCompilerFlag)
  include(CheckLinkerFlag)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "VANTREL_HAS${flag}" flag_var)
    check_cxx_compiler_flag(${flag} ${flag_var})
    if(${flag_var})
      add_compile_options(${flag})
    endif()
  endforeach()
  add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  check_linker_flag(CXX "LINKER:-z,relro,-z,now" VANTREL_HAS_RELRO_NOW)
  if(VANTREL_HAS_RELRO_NOW)
    add_link_options("LINKER:-z,relro,-z,now")
  endif()
endif()
