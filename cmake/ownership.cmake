# SPDX-License-Identifier: MIT
# Every unit compiled once more with the state of the other units declared
# const (src/vantrel.h's VANTREL_CHECK_OWNERS): a variable written outside
# the unit that owns it, or by the painter at all, fails the test build.
# Unoptimised, since only the compile matters; nothing links it.
add_library(ownership_check OBJECT src/settings.cpp src/event_loop.cpp src/terminal.cpp
                                   src/input.cpp src/paint.cpp)
target_include_directories(ownership_check PRIVATE src)
target_compile_definitions(ownership_check PRIVATE VANTREL_CHECK_OWNERS=1)
target_compile_options(ownership_check PRIVATE -O0)
target_link_libraries(ownership_check PRIVATE vantrel_platform)
