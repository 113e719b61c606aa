# SPDX-License-Identifier: MIT
# The Debian package (make package, the target deb): the install rules above
# under /usr, staged in the build tree and packed by tools/build-deb, which
# makes it the same bytes wherever and whenever it is built. Its static
# control fields are written here; the script adds the architecture, the
# installed size and the library dependencies.
set(VANTREL_DEB_MAINTAINER "vantrel developers <dev@vantrel.dev>")
# Debian wants the long description in lines of at most 80 characters, each
# indented by one space.
string(CONCAT VANTREL_DEB_DESCRIPTION
  "Description: real-time plotter for the text terminal\n"
  " vantrel reads numbers from standard input and keeps a rolling chart of them,\n"
  " as wide as the terminal, with axes, scale labels, a title, per-series\n"
  " statistics and a clock. It plots one or two series as bars or as\n"
  " braille-dot or block lines, optionally as rates of a counter.\n")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/deb/control.in
  "Package: ${PROJECT_NAME}\n"
  "Version: ${PROJECT_VERSION}\n"
  "Architecture: @ARCH@\n"
  "Maintainer: ${VANTREL_DEB_MAINTAINER}\n"
  "Installed-Size: @SIZE@\n"
  "Depends: @DEPENDS@\n"
  "Section: utils\n"
  "Priority: optional\n"
  "Homepage: https://vantrel.dev/terminal-plot\n"
  "${VANTREL_DEB_DESCRIPTION}")
# What the program links, for a machine without dpkg-shlibdeps to work them out.
set(VANTREL_DEB_DEPENDS "libc6, libgcc-s1, libncursesw6, libstdc++6, libtinfo6")

add_custom_target(deb
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tools/build-deb ${CMAKE_CURRENT_BINARY_DIR}
             ${CMAKE_CURRENT_SOURCE_DIR} ${VANTREL_DEB_DEPENDS}
  COMMENT "Building the Debian package"
  VERBATIM)
add_dependencies(deb program)
