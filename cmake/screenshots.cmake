# SPDX-License-Identifier: MIT
# The README gallery: the real program in a pseudo-terminal, read back through
# libvterm and written as text and SVG (make screenshots). The test draws the
# screenshots again and compares them with the committed ones. The rate-mode
# ones run under the step clock, preloaded into the program, which makes their
# measured intervals exact.
add_library(vantrel-step-clock SHARED tools/step_clock.cpp)
# It defines read and ppoll itself, which the fortified headers define inline.
target_compile_options(vantrel-step-clock PRIVATE -U_FORTIFY_SOURCE)
target_link_libraries(vantrel-step-clock PRIVATE ${CMAKE_DL_LIBS})
add_executable(vantrel-screenshot tools/screenshot/main.cpp tools/screenshot/feeds.cpp
                                  tools/screenshot/gallery.cpp tools/screenshot/svg.cpp
                                  tools/screenshot/take.cpp)
target_include_directories(vantrel-screenshot PRIVATE tools/screenshot)
target_compile_definitions(vantrel-screenshot PRIVATE
                           VANTREL_STEP_CLOCK="$<TARGET_FILE:vantrel-step-clock>")
# The library for quadrant_glyphs, from which the SVG writer knows the blocks.
target_link_libraries(vantrel-screenshot PRIVATE vantrel_core harness_screen)
add_dependencies(vantrel-screenshot vantrel-step-clock)
add_test(NAME doc_screenshots
  COMMAND vantrel-screenshot --compare ${CMAKE_CURRENT_SOURCE_DIR}/doc/screenshots
          --readme ${CMAKE_CURRENT_SOURCE_DIR}/README.md)
set_tests_properties(doc_screenshots PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
