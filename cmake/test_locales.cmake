# SPDX-License-Identifier: MIT
# The decimal-comma locale the tests need, made without root: localedef
# writes it into the build tree, and the tests find it through LOCPATH. It
# needs the locale sources of the Debian package locales; without them the
# tests that need it say so (and fail on CI).
set(VANTREL_LOCALE_DIR ${CMAKE_CURRENT_BINARY_DIR}/locale)
# The compiled locale is in the target's byte order, which a cross build
# (s390x is big-endian) must ask the host's localedef for.
set(VANTREL_LOCALEDEF_ORDER "")
if(CMAKE_CROSSCOMPILING AND CMAKE_CXX_BYTE_ORDER STREQUAL "BIG_ENDIAN")
  set(VANTREL_LOCALEDEF_ORDER --big-endian)
elseif(CMAKE_CROSSCOMPILING)
  set(VANTREL_LOCALEDEF_ORDER --little-endian)
endif()
add_custom_command(OUTPUT ${VANTREL_LOCALE_DIR}/de_DE.UTF-8/LC_NUMERIC
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VANTREL_LOCALE_DIR}
  COMMAND sh -c "localedef ${VANTREL_LOCALEDEF_ORDER} -i de_DE -f UTF-8 \"$0\" >\"$0.log\" 2>&1; test -f \"$0/LC_NUMERIC\" || { cat \"$0.log\"; echo \"note: no de_DE.UTF-8 for the tests (localedef and the Debian package locales)\"; }"
          ${VANTREL_LOCALE_DIR}/de_DE.UTF-8
  COMMENT "Generating the de_DE.UTF-8 locale for the tests"
  VERBATIM)
add_custom_target(test_locales ALL DEPENDS ${VANTREL_LOCALE_DIR}/de_DE.UTF-8/LC_NUMERIC)
