# SPDX-License-Identifier: MIT
# The decimal-comma locale the tests need, made without root: localedef
# writes it into the build tree, and the tests find it through LOCPATH. It
# needs the locale sources of the Debian package locales; without them the
# tests that need it say so (and fail on CI).
set(VANTREL_LOCALE_DIR ${CMAKE_CURRENT_BINARY_DIR}/locale)
add_custom_command(OUTPUT ${VANTREL_LOCALE_DIR}/de_DE.UTF-8/LC_NUMERIC
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VANTREL_LOCALE_DIR}
  COMMAND sh -c "localedef -i de_DE -f UTF-8 \"$0\" >\"$0.log\" 2>&1; test -f \"$0/LC_NUMERIC\" || { cat \"$0.log\"; echo \"note: no de_DE.UTF-8 for the tests (localedef and the Debian package locales)\"; }"
          ${VANTREL_LOCALE_DIR}/de_DE.UTF-8
  COMMENT "Generating the de_DE.UTF-8 locale for the tests"
  VERBATIM)
add_custom_target(test_locales ALL DEPENDS ${VANTREL_LOCALE_DIR}/de_DE.UTF-8/LC_NUMERIC)
