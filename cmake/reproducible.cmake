# SPDX-License-Identifier: MIT
# Nothing of the machine a build ran on gets into what it builds: the
# compiler writes paths under the source tree relative to it (so __FILE__ in
# the program's assertion report reads src/event_loop.cpp) and the build
# tree's path as ".", in the debug information too. That information is
# stripped from the package, but the linker's build ID is a hash taken before
# the strip, so it has to be the same as well. The later map wins where both
# match, as the build tree may lie inside the source tree.
add_compile_options(-ffile-prefix-map=${CMAKE_CURRENT_SOURCE_DIR}/=
                    -ffile-prefix-map=${CMAKE_CURRENT_BINARY_DIR}=.)
