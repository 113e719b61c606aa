# SPDX-License-Identifier: MIT
# libFuzzer targets for the input path, the command line and the painter. A
# build of its own, with clang: -DCMAKE_CXX_COMPILER=clang++ -DVANTREL_FUZZ=ON
# -DVANTREL_TESTS=OFF (see `make fuzz`).
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "VANTREL_FUZZ needs clang++ (-DCMAKE_CXX_COMPILER=clang++)")
endif()
set(VANTREL_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all)
# The library gets the coverage instrumentation but not libFuzzer's main, so
# the program and any test binary linked against it still have their own;
# its assertions stay on whatever the build type.
target_compile_options(vantrel_core PRIVATE -fsanitize=fuzzer-no-link ${VANTREL_FUZZ_SANITIZERS}
                                            -fno-omit-frame-pointer -UNDEBUG)
target_link_options(vantrel_core INTERFACE ${VANTREL_FUZZ_SANITIZERS})
# The harnesses themselves get no coverage hooks: the fuzzer should learn from
# the program, and the hooks in the harnesses' checking loops cost most of the time.
foreach(fuzz_target input_fuzz cmdline_fuzz paint_fuzz)
  add_executable(${fuzz_target} fuzz/${fuzz_target}.cpp)
  target_compile_options(${fuzz_target} PRIVATE ${VANTREL_FUZZ_SANITIZERS} -fno-omit-frame-pointer)
  target_link_options(${fuzz_target} PRIVATE -fsanitize=fuzzer ${VANTREL_FUZZ_SANITIZERS})
  target_link_libraries(${fuzz_target} PRIVATE vantrel_core)
endforeach()
