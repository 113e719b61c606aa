# SPDX-License-Identifier: MIT
# Debian package (make package): the install rules, under /usr, by CPack.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "vantrel developers")
set(CPACK_PACKAGE_CONTACT "vantrel developers <dev@vantrel.dev>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time plotter for the text terminal")
# Debian wants the long description in lines of at most 80 characters.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "vantrel reads numbers from standard input and keeps a rolling chart of them,\n"
  "as wide as the terminal, with axes, scale labels, a title, per-series\n"
  "statistics and a clock. It plots one or two series as bars or as\n"
  "braille-dot or block lines, optionally as rates of a counter.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://vantrel.dev/terminal-plot")
find_program(VANTREL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(VANTREL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libncursesw6, libstdc++6, libtinfo6")
endif()
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")
include(CPack)
