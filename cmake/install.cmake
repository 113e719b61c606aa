# SPDX-License-Identifier: MIT
# The program's files and where they go: the program, its manual page, shell
# completions, copyright file and changelog, under the prefix. The manual page
# takes its version from the project; compressed files are compressed as
# Debian wants (gzip -9n: no name, no time).
include(GNUInstallDirs)

# Directories made by the install are 0755 whatever the umask (0775 under
# umask 002 otherwise); files get 0644 and the program 0755 from install()
# itself.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

configure_file(doc/vantrel.1.in ${CMAKE_CURRENT_BINARY_DIR}/vantrel.1 @ONLY)
set(VANTREL_MAN_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/vantrel.1)

# The copyright file in Debian's machine-readable format, made from LICENSE:
# its copyright line and its licence text (Debian's name for the MIT licence
# is Expat).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS LICENSE)
file(READ LICENSE VANTREL_LICENSE)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" VANTREL_COPYRIGHT_LINE "${VANTREL_LICENSE}")
set(VANTREL_COPYRIGHT "${CMAKE_MATCH_1}")
string(FIND "${VANTREL_LICENSE}" "Permission is hereby granted" VANTREL_LICENSE_START)
if(VANTREL_COPYRIGHT STREQUAL "" OR VANTREL_LICENSE_START LESS 0)
  message(FATAL_ERROR "LICENSE: no copyright line or no MIT licence text")
endif()
string(SUBSTRING "${VANTREL_LICENSE}" ${VANTREL_LICENSE_START} -1 VANTREL_LICENSE_TEXT)
string(STRIP "${VANTREL_LICENSE_TEXT}" VANTREL_LICENSE_TEXT)
string(REGEX REPLACE "\n\n" "\n.\n" VANTREL_LICENSE_TEXT "${VANTREL_LICENSE_TEXT}")
string(REGEX REPLACE "\n" "\n " VANTREL_LICENSE_TEXT "${VANTREL_LICENSE_TEXT}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: ${PROJECT_NAME}\n"
  "Upstream-Contact: vantrel developers <dev@vantrel.dev>\n"
  "Source: https://vantrel.dev/terminal-plot\n"
  "\n"
  "Files: *\n"
  "Copyright: ${VANTREL_COPYRIGHT}\n"
  "License: Expat\n"
  " ${VANTREL_LICENSE_TEXT}\n")

find_program(VANTREL_GZIP gzip)
if(VANTREL_GZIP)
  set(VANTREL_GZIP_SUFFIX .gz)
endif()
# Compresses SOURCE into the build tree as NAME.gz, or leaves it as it is
# where gzip is missing; OUT_VAR names the file to install.
function(vantrel_compressed source name out_var)
  if(VANTREL_GZIP)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
    add_custom_command(OUTPUT ${out}
      COMMAND sh -c "\"$0\" -9 -n -c \"$1\" > \"$2\"" ${VANTREL_GZIP} ${source} ${out}
      DEPENDS ${source}
      COMMENT "Compressing ${name}"
      VERBATIM)
    set(${out_var} ${out} PARENT_SCOPE)
  else()
    set(${out_var} ${source} PARENT_SCOPE)
  endif()
endfunction()
vantrel_compressed(${VANTREL_MAN_SOURCE} vantrel.1 VANTREL_MAN_PAGE)
vantrel_compressed(${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG changelog VANTREL_CHANGELOG)
add_custom_target(vantrel_docs ALL DEPENDS ${VANTREL_MAN_PAGE} ${VANTREL_CHANGELOG})

install(TARGETS vantrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (cmake --install --strip, and the package) also drops the
# compiler's version notes, as Debian's dh_strip does.
if(CMAKE_OBJCOPY)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/vantrel\")
    endif()")
endif()
install(FILES ${VANTREL_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${VANTREL_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR}
        RENAME changelog${VANTREL_GZIP_SUFFIX})
install(FILES completions/vantrel.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME vantrel)
# zsh searches share/zsh/vendor-completions under /usr, where distribution
# packages put their functions, and share/zsh/site-functions under any other
# prefix (/usr/local in particular). The prefix is known only when installing
# (cmake --install --prefix, the package's /usr), so the choice is made then.
install(CODE "
  string(REGEX REPLACE \"/+$\" \"\" vantrel_prefix \"\${CMAKE_INSTALL_PREFIX}\")
  if(vantrel_prefix STREQUAL \"/usr\")
    set(vantrel_zsh_dir vendor-completions)
  else()
    set(vantrel_zsh_dir site-functions)
  endif()
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/zsh/\${vantrel_zsh_dir}\"
       TYPE FILE FILES \"${CMAKE_CURRENT_SOURCE_DIR}/completions/_vantrel\")")
