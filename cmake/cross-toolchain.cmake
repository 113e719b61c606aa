# SPDX-License-Identifier: MIT
# Debian's cross compilers (crossbuild-essential-ARCH) for one architecture,
# the programs run under qemu-user. Configure with
#   -DCMAKE_TOOLCHAIN_FILE=cmake/cross-toolchain.cmake -DVANTREL_CROSS_ARCH=ARCH
# and, where that architecture's libraries are unpacked into a directory of
# their own rather than installed through multiarch, -DVANTREL_CROSS_SYSROOT=DIR
# (tools/cross-deps makes both kinds; tools/cross-test drives the whole run).
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VANTREL_CROSS_ARCH VANTREL_CROSS_SYSROOT)

set(_arches i386 armhf arm64 ppc64el s390x mips64el armel mipsel)
set(_triplets i686-linux-gnu arm-linux-gnueabihf aarch64-linux-gnu powerpc64le-linux-gnu
              s390x-linux-gnu mips64el-linux-gnuabi64 arm-linux-gnueabi mipsel-linux-gnu)
# Debian's multiarch directory; only i386's differs from the compiler's name.
set(_multiarch i386-linux-gnu arm-linux-gnueabihf aarch64-linux-gnu powerpc64le-linux-gnu
               s390x-linux-gnu mips64el-linux-gnuabi64 arm-linux-gnueabi mipsel-linux-gnu)
set(_processors i686 arm aarch64 ppc64le s390x mips64 arm mips)
set(_qemus i386 arm aarch64 ppc64le s390x mips64el arm mipsel)
list(FIND _arches "${VANTREL_CROSS_ARCH}" _i)
if(_i LESS 0)
  message(FATAL_ERROR "VANTREL_CROSS_ARCH must be one of ${_arches}, not '${VANTREL_CROSS_ARCH}'")
endif()
list(GET _triplets ${_i} _triplet)
list(GET _multiarch ${_i} _ma)
list(GET _processors ${_i} _processor)
list(GET _qemus ${_i} _qemu)

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${_processor})
set(CMAKE_C_COMPILER ${_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${_triplet}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${_ma})

# The emulator, told where the target's run-time libraries are. i386 runs on
# the amd64 host itself, as its own multiarch libraries allow.
set(_lib_root /)
if(VANTREL_CROSS_SYSROOT)
  set(_lib_root ${VANTREL_CROSS_SYSROOT})
endif()
if(NOT VANTREL_CROSS_ARCH STREQUAL "i386")
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-${_qemu} -L ${_lib_root})
endif()

# Libraries and headers: multiarch puts them in the host's /usr/lib/TRIPLET
# and /usr/include, where the cross compiler looks by itself; an unpacked
# sysroot holds only the packages that multiarch would not install, and the
# compiler keeps its own C and C++ libraries.
set(_pc_root "")
if(VANTREL_CROSS_SYSROOT)
  set(_pc_root ${VANTREL_CROSS_SYSROOT})
  set(_s ${VANTREL_CROSS_SYSROOT})
  string(APPEND CMAKE_CXX_FLAGS_INIT " -isystem ${_s}/usr/include/${_ma} -isystem ${_s}/usr/include")
  string(APPEND CMAKE_C_FLAGS_INIT " -isystem ${_s}/usr/include/${_ma} -isystem ${_s}/usr/include")
  foreach(_kind EXE SHARED MODULE)
    string(APPEND CMAKE_${_kind}_LINKER_FLAGS_INIT
           " -L${_s}/usr/lib/${_ma} -L${_s}/lib/${_ma} -Wl,-rpath-link,${_s}/usr/lib/${_ma}:${_s}/lib/${_ma}")
  endforeach()
endif()
set(ENV{PKG_CONFIG_LIBDIR} "${_pc_root}/usr/lib/${_ma}/pkgconfig:${_pc_root}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${_pc_root}")
set(ENV{PKG_CONFIG_PATH} "")

# Host programs (localedef, sh, the compilers) from the host; libraries,
# headers and packages (GoogleTest built for the target) from the target.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
