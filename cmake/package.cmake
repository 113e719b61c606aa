# SPDX-License-Identifier: MIT
# The Debian packages (make package, the target deb): tools/deb-package runs
# dpkg-buildpackage with the packaging in packaging/debian on a copy of the
# sources, which builds the program afresh with Debian's flags; this build
# tree only gives it the place and the version. VANTREL_DEB_ARCH in the
# environment asks for another architecture (dpkg-buildpackage -a).
add_custom_target(deb
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tools/deb-package ${CMAKE_CURRENT_SOURCE_DIR}
             ${CMAKE_CURRENT_BINARY_DIR} ${PROJECT_VERSION}
  COMMENT "Building the Debian packages with dpkg-buildpackage"
  VERBATIM)
