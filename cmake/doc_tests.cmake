# SPDX-License-Identifier: MIT
# Tests of what ships beside the program: the manual page, the completions,
# the install layout, the Debian package, the set-up script, the pipelines of
# the README and the manual page, the links of the Markdown pages, the release
# files. Scripts in tests/doc/.
get_filename_component(VANTREL_MAN_PAGE_NAME ${VANTREL_MAN_PAGE} NAME)
set(VANTREL_DOC_TESTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/doc)
add_test(NAME doc_man_lint
  COMMAND sh ${VANTREL_DOC_TESTS}/man_lint.sh ${VANTREL_MAN_SOURCE} $<TARGET_FILE:vantrel>)
add_test(NAME doc_completion_bash
  COMMAND bash ${VANTREL_DOC_TESTS}/completion_bash.sh
          ${CMAKE_CURRENT_SOURCE_DIR}/completions/vantrel.bash $<TARGET_FILE:vantrel>)
add_test(NAME doc_completion_zsh
  COMMAND sh ${VANTREL_DOC_TESTS}/completion_zsh.sh
          ${CMAKE_CURRENT_SOURCE_DIR}/completions/_vantrel $<TARGET_FILE:vantrel>)
set_tests_properties(doc_completion_zsh PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
add_test(NAME doc_install_layout
  COMMAND sh ${VANTREL_DOC_TESTS}/install_layout.sh
          ${CMAKE_CURRENT_BINARY_DIR} ${CMAKE_CURRENT_SOURCE_DIR} ${VANTREL_MAN_PAGE_NAME})

# The Debian packages, made once into the build tree by dpkg-buildpackage
# (the target deb, which builds the program afresh in a copy of the sources,
# so no test binary of this tree is relinked while another test runs it),
# then checked for their contents and fields, and by lintian and
# hardening-check.
set(VANTREL_DEB_DIR ${CMAKE_CURRENT_BINARY_DIR}/deb-test)
add_test(NAME doc_deb_build
  COMMAND sh ${VANTREL_DOC_TESTS}/deb_build.sh ${CMAKE_CURRENT_BINARY_DIR} ${VANTREL_DEB_DIR}
          ${PROJECT_VERSION})
set_tests_properties(doc_deb_build PROPERTIES TIMEOUT 600 RUN_SERIAL TRUE FIXTURES_SETUP deb)
add_test(NAME doc_deb_package
  COMMAND sh ${VANTREL_DOC_TESTS}/deb_package.sh ${VANTREL_DEB_DIR} ${CMAKE_CURRENT_SOURCE_DIR}
          ${VANTREL_MAN_PAGE_NAME} ${PROJECT_VERSION})
add_test(NAME doc_deb_lintian
  COMMAND sh ${VANTREL_DOC_TESTS}/deb_lintian.sh ${VANTREL_DEB_DIR})
set_tests_properties(doc_deb_package doc_deb_lintian PROPERTIES FIXTURES_REQUIRED deb)
set_tests_properties(doc_deb_lintian PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)

# The packages built twice from copies of the sources, in two build trees that
# differ in all a build without root can vary, and compared byte for byte.
# It builds the program from scratch three times, so it runs in the plain
# build only (a sanitizer build skips it) and alone.
add_test(NAME doc_deb_reproducible
  COMMAND sh ${VANTREL_DOC_TESTS}/deb_reproducible.sh ${CMAKE_CURRENT_SOURCE_DIR}
          ${CMAKE_CURRENT_BINARY_DIR} ${VANTREL_LOCALE_DIR} ${VANTREL_SANITIZE})
set_tests_properties(doc_deb_reproducible PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900 RUN_SERIAL TRUE)

# The set-up path of make: tools/check-deps with fake dpkg-query, apt-get,
# sudo and id, and which package groups each make target asks for.
add_test(NAME doc_check_deps
  COMMAND sh ${VANTREL_DOC_TESTS}/check_deps.sh ${CMAKE_CURRENT_SOURCE_DIR})
# Every pipeline of the README and the manual page, with mawk and gawk.
add_test(NAME doc_pipelines
  COMMAND sh ${VANTREL_DOC_TESTS}/pipelines.sh ${CMAKE_CURRENT_SOURCE_DIR}/README.md
          ${VANTREL_MAN_SOURCE} $<TARGET_FILE:vantrel>)
set_tests_properties(doc_pipelines PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
# The licence, the SPDX lines, and the changelog's entry for this version.
add_test(NAME doc_release_files
  COMMAND sh ${VANTREL_DOC_TESTS}/release_files.sh ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_VERSION})
# The relative links and anchors of README.md, CONTRIBUTING.md and doc/*.md.
add_test(NAME doc_links
  COMMAND sh ${VANTREL_DOC_TESTS}/links.sh ${CMAKE_CURRENT_SOURCE_DIR})
