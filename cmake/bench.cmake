# SPDX-License-Identifier: MIT
# Benchmarks (make bench, make bench-flood), in a Release build of their own.
find_package(benchmark REQUIRED)
add_executable(parse_bench bench/parse_bench.cpp)
target_link_libraries(parse_bench PRIVATE vantrel_core benchmark::benchmark benchmark::benchmark_main)
add_executable(paint_bench bench/paint_bench.cpp)
target_link_libraries(paint_bench PRIVATE harness_curses benchmark::benchmark
                                          benchmark::benchmark_main)
# The whole program from outside, in a pseudo-terminal: flood, steady and idle.
add_executable(flood bench/flood.cpp)
target_link_libraries(flood PRIVATE harness)
# The least a turn of one read and one repaint costs, run beside the program.
add_executable(floor bench/floor.cpp)
add_dependencies(flood vantrel floor)
# Heap allocations per sample and per frame, with malloc replaced by a counter.
add_executable(alloc_count bench/alloc_count.cpp)
target_link_libraries(alloc_count PRIVATE harness_curses pthread)
